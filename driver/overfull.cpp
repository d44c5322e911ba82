// The words that tell of a neighbourhood too large for its list.
#include "driver/overfull.h"

#include <charconv>

#include "driver/floattext.h"
#include "driver/gridstore.h"
#include "smoothing/queensrows.h"

namespace driver {

namespace {

// A real in the general form, with as few digits as read back as it.
std::string generaltext(float v) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::general).ptr;
  return std::string(text, end);
}

} // namespace

overfullwords overfull(std::int64_t ig, float x0, float y0, std::int64_t nn,
                       const smoothing::settings &grid) {
  std::string where = "Grid point " + std::to_string(ig) + " at (" + shortest(x0) + ", " +
                      shortest(y0) + ") has " + std::to_string(nn) +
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
  const std::string spacing = shortest(grid.spacing);
  std::string cause =
      unshifted ? "Its coordinates are too large for a shift of " + spacing + " to change them."
      : rewrapped
          ? "With the longitude wrap, shifts of " + spacing + " east and west reach one longitude."
      : grid.tolerant ? "More than one grid point stands within " +
                            generaltext(smoothing::tolerance(grid)) +
                            " of one of its neighbouring positions."
                      : "More than one grid point stands at one of its neighbouring positions.";
  return {std::move(where), std::move(cause)};
}

} // namespace driver
