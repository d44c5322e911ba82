// The words that tell of a neighbourhood too large for its list.
#include "driver/overfull.h"

#include <charconv>

#include "driver/gridstore.h"
#include "smoothing/queensrows.h"

namespace driver {

namespace {

std::string coordtext(float v, std::chars_format form = {}) {
  char text[32];
  auto res = form == std::chars_format{} ? std::to_chars(text, text + sizeof text, v)
                                         : std::to_chars(text, text + sizeof text, v, form);
  return std::string(text, res.ptr);
}

} // namespace

overfullwords overfull(std::int64_t ig, float x0, float y0, std::int64_t nn,
                       const smoothing::settings &grid) {
  std::string where = "Grid point " + std::to_string(ig) + " at (" + coordtext(x0) + ", " +
                      coordtext(y0) + ") has " + std::to_string(nn) +
                      " grid points in its queen's case neighbourhood; at most " +
                      std::to_string(maxnbr) + " fit the neighbour list.";
  const smoothing::queensrows rows = smoothing::queensshift(x0, y0, grid);
  auto same = [&rows](float v, float a) { return smoothing::queensmatch(rows, v, a); };
  const bool unshifted =
      same(rows.xp, x0) || same(rows.xm, x0) || same(rows.y[1], y0) || same(rows.y[0], y0);
  // Across the date line a shift east can reach the longitude of one west,
  // or the centre's own.
  const bool rewrapped = grid.wrap && (same(rows.xpw, rows.xm) || same(rows.xmw, rows.xp) ||
                                       same(rows.xpw, x0) || same(rows.xmw, x0));
  const std::string spacing = coordtext(grid.spacing);
  std::string cause =
      unshifted ? "Its coordinates are too large for a shift of " + spacing + " to change them."
      : rewrapped
          ? "With the longitude wrap, shifts of " + spacing + " east and west reach one longitude."
      : grid.tolerant ? "More than one grid point stands within " +
                            coordtext(smoothing::tolerance(grid), std::chars_format::general) +
                            " of one of its neighbouring positions."
                      : "More than one grid point stands at one of its neighbouring positions.";
  return {std::move(where), std::move(cause)};
}

} // namespace driver
