// The progress line and the end-of-run summary on standard error.
#include "driver/runnotes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>

#include "driver/floattext.h"
#include "driver/gridstore.h"
#include "driver/misreads.h"
#include "recordio/statements.h"

namespace driver {

namespace {

// Ends in the verb and a space so that the finding can follow directly: 1 gives "1 grid point has
// ", 3 gives "3 grid points have ".
std::string points(std::int64_t count) {
  return std::to_string(count) + (count == 1 ? " grid point has " : " grid points have ");
}

// The first grid points of the list, "..." for those left out.
std::string firstfew(const pointlist &l) {
  std::string text;
  // The count goes on past the kept entries, so both bounds are needed: with 7 points noted, the
  // five stored numbers are listed and "..." stands for the other two.
  for (std::int64_t k = 0; k < l.count && k < pointlist::kept; ++k) {
    text += (k == 0 ? ": " : ", ") + std::to_string(l.first[k]);
  }
  if (l.count > pointlist::kept) text += ", ...";
  return text;
}

// An empty list writes nothing, which lets summarize call this for each list without a test of its
// own.
void tell(recordio::diagnostic kind, const pointlist &l, std::string_view finding) {
  if (l.count == 0) return;
  recordio::iodiagnostic(kind, points(l.count) + std::string(finding) + firstfew(l));
}

constexpr auto warning = recordio::diagnostic::warning;
constexpr auto note = recordio::diagnostic::note;

} // namespace

void noteweights(runnotes &n, int ig, int nn, const float *raw, const float *wgt) {
  // A negative nn is taken as 0, since converted to size_t it would become a huge length. Both
  // spans are then empty and nothing is noted.
  const std::span<const float> r(raw, static_cast<std::size_t>(std::max(nn, 0)));
  const std::span<const float> w(wgt, r.size());
  // NaN is looked for in the normalised weights and the sign in the raw ones. A raw NaN compares
  // false with 0 and so is not counted as negative. However many weights match, the grid point
  // enters each list once per call.
  if (std::any_of(w.begin(), w.end(), [](float v) { return std::isnan(v); })) n.nanweights.add(ig);
  if (std::any_of(r.begin(), r.end(), [](float v) { return v < 0.0f; })) n.negative.add(ig);
}

void notevalues(runnotes &n, int ig, const float *avg, std::ptrdiff_t months) {
  if (std::any_of(avg, avg + months, [](float v) { return std::isnan(v); })) n.nanvalues.add(ig);
}

void summarize(const runnotes &n, int npts, int iopt, float spacing) {
  tell(warning, n.alone, "no neighbour at all");
  // A grid of one point has no neighbour whatever the spacing, so it does not put the spacing in
  // doubt.
  if (npts > 1 && n.alone.count == npts) {
    recordio::iodiagnostic(warning, "no grid point has a neighbour: the grid spacing may not be " +
                                        shortest(spacing));
  }
  tell(warning, n.nanweights, "NaN normalised weights");
  tell(warning, n.nanvalues, "NaN smoothed values");
  tell(note, n.negative, "negative weights");
  // Told from the first record on, unlike the counts below, which start at two.
  const std::int64_t otheryears = n.misreads[static_cast<int>(misread::otheryear)];
  if (otheryears > 0) {
    recordio::iodiagnostic(warning, std::to_string(otheryears) +
                           (otheryears == 1 ? " year record names" : " year records name") +
                           " another year than the one asked for");
  }
  // The first of each was told where it stands; more of them are counted.
  auto count = [](std::int64_t lines, std::string_view what) {
    if (lines > 1) recordio::iodiagnostic(warning, std::to_string(lines) + " " + std::string(what));
  };
  count(n.misreads[static_cast<int>(misread::longheader)],
        "header lines are longer than the " + std::to_string(headerlen) + " characters kept");
  count(n.misreads[static_cast<int>(misread::shortrecord)],
        "year records end before the last field their format reads");
  count(n.misreads[static_cast<int>(misread::textpast)],
        "year records hold text past the columns their format reads");
  count(n.offheaders, "header lines do not hold their grid point's coordinates");
  // Only options 1 and 2 weigh by a correlation, so under the others the skipped months have no
  // bearing.
  if (n.nskip > 0 && (iopt == 1 || iopt == 2)) {
    const std::string months = std::to_string(n.nskip);
    recordio::iodiagnostic(note, "every correlation leaves out " +
                                     (n.nskip == 1 ? "month 1" : "months 1 to " + months) +
                                     ": grid point 1 holds -10.0 in " + months +
                                     " of its first 48 months");
  }
  if (iopt < 0 || iopt > 2) {
    recordio::iodiagnostic(warning, "weighting option " + std::to_string(iopt) +
                           " is not 0, 1 or 2: the neighbours weigh 0 and the header lines are "
                           "written as read");
  }
}

progressline startprogress(std::string_view stage, int total) {
  // A total of 0 leaves the line unwanted, which keeps stepprogress from reaching the division by
  // total in drawprogress. Starting shown at -1 lets even 0% be drawn.
  return progressline{stage, total, total > 0 && recordio::ioprogresswanted(), -1};
}

void drawprogress(progressline &p, int done) {
  // The product is taken in 64 bits because done * 100 would overflow an int beyond 21474836
  // points. The division truncates: 2 of 300 is 0%, 3 of 300 is 1%.
  const auto percent = static_cast<int>(std::int64_t{done} * 100 / p.total);
  if (percent == p.shown) return;
  p.shown = percent;
  // Made on the stack: it is drawn while memory may run out.
  char text[96];
  // The stage is a string_view, which need not end in a NUL, so its length is passed as the
  // precision.
  const int n =
      std::snprintf(text, sizeof text, "%.*s grid point %d of %d (%d%%)",
                    static_cast<int>(p.stage.size()), p.stage.data(), done, p.total, percent);
  // snprintf returns the length the whole text would have had, or a negative value on failure. The
  // clamp keeps the view within the 95 characters that fit before the NUL.
  recordio::ioprogress(std::string_view(text, static_cast<std::size_t>(std::clamp(n, 0, 95))));
}

void endprogress(const progressline &p) {
  if (p.wanted) recordio::ioprogress({});
}

} // namespace driver
