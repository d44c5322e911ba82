// Neighbour weights and the weighted mean series of one grid point.
#include "smoothing/queensdata.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "smoothing/pearsn.h"
#include "smoothing/view.h"

namespace smoothing {

namespace {

// Months of grid point 1 searched for the skip marker.
constexpr int skipmonths = 48;
constexpr float skipmark = -10.0f;

// The weighted mean of months i to i + width - 1: each month's sum is its
// own chain over the members in list order, and the months run side by side.
constexpr std::size_t monthblock = 8;
template <std::size_t width>
void meanmonths(const table &m, const list<const int> &nb, const list<float> &w, int nw, int i,
                float *avg) {
  float acc[width] = {};
  for (int k = 1; k <= nw; ++k) {
    const float wk = w(k);
    const float *x = m.at(i, nb(k));
    for (std::size_t l = 0; l < width; ++l) {
      acc[l] = wk * x[l] + acc[l];
    }
  }
  for (std::size_t l = 0; l < width; ++l) {
    avg[l] = acc[l];
  }
}

} // namespace

void queensdata(const float *mdata, float *avg, int ig, int nmon, int nn, const int *nbr, int iopt,
                int maxyrs, [[maybe_unused]] int maxpts, int maxnbr, float *raw, float *wgt,
                const settings &s) {
  const table m{mdata, 12 * static_cast<std::ptrdiff_t>(maxyrs)};
  const list<float> av{avg};
  const list<const int> nb{nbr};
  const list<float> wr{raw};
  const list<float> w{wgt};
  // Members past the room of the lists are never touched; the driver ends
  // the run before such a call.
  const int nw = std::clamp(nn, 0, maxnbr);

  // Whether a series holds no missing value in months 1 to nmon: then the
  // plain rules give the same bits, faster. Without a code every one is
  // clean. Each member is asked once, the first 64 of them kept in a mask.
  auto isclean = [&](int j) {
    const float *x = m.at(1, j);
    const float *end = x + std::max(nmon, 0);
    return !s.missing || std::find(x, end, *s.missing) == end;
  };
  const bool centreclean = isclean(ig);
  std::uint64_t cleanmembers = 0;
  for (int k = 1; k <= std::min(nw, 64); ++k) {
    if (isclean(nb(k))) {
      cleanmembers |= std::uint64_t{1} << (k - 1);
    }
  }
  auto clean = [&](int k) {
    return !s.missing || (k <= 64 && (cleanmembers >> (k - 1) & 1u) != 0);
  };

  // 1. Raw weights.
  float wsum;
  if (iopt == 0) {
    for (int k = 1; k <= nw; ++k) {
      wr(k) = 1.0f;
    }
    wsum = static_cast<float>(nn);
  } else {
    // Leading months marked -10.0 in grid point 1 stay out of every
    // correlation; a month past nmon holds no data.
    const int nskip = skippedmonths(m.at(1, 1), nmon);
    const int n = nmon - nskip;
    const float *y = m.at(nskip + 1, ig);
    auto weight = [&](float r) {
      // Too few common months, or a constant series (under anomalies a pure
      // seasonal cycle), give a NaN that under a missing-value code or
      // anomalies has no say in the mean rather than spreading over the
      // neighbourhood.
      if ((s.missing || s.anomalies) && std::isnan(r)) {
        return 0.0f;
      }
      return iopt == 1 ? r : r * r;
    };
    // The members without missing values are correlated with the centre a
    // batch at a time, side by side. Under anomalies, where every month of a
    // pair is kept, the centre's anomalies are the same for every member:
    // they are taken once, and each member's in its own slot.
    constexpr int batch = 8;
    const auto months = static_cast<std::size_t>(std::max(n, 0));
    const bool batchanomalies = s.anomalies && centreclean && (iopt == 1 || iopt == 2);
    std::vector<float> anomalies(batchanomalies ? (batch + 1) * months : 0);
    if (batchanomalies) {
      monthanomalies(y, n, anomalies.data() + batch * months);
    }
    const float *yc = batchanomalies ? anomalies.data() + batch * months : y;
    const float *xs[batch];
    int ks[batch];
    int nbatch = 0;
    auto correlate = [&] {
      float r[batch], a[batch], b[batch];
      pearsn_many(xs, nbatch, yc, n, r, a, b);
      for (int q = 0; q < nbatch; ++q) {
        wr(ks[q]) = weight(r[q]);
      }
      nbatch = 0;
    };
    for (int k = 1; k <= nw; ++k) {
      if (nb(k) == ig) {
        wr(k) = 1.0f;
      } else if (iopt == 1 || iopt == 2) {
        const float *x = m.at(nskip + 1, nb(k));
        float r, a, b;
        if (centreclean && clean(k)) {
          if (batchanomalies) {
            float *slot = anomalies.data() + static_cast<std::size_t>(nbatch) * months;
            monthanomalies(x, n, slot);
            x = slot;
          }
          xs[nbatch] = x;
          ks[nbatch] = k;
          if (++nbatch == batch) {
            correlate();
          }
        } else if (s.anomalies) {
          pearsn_anomalies_missing(x, y, n, *s.missing, r, a, b);
          wr(k) = weight(r);
        } else {
          pearsn_missing(x, y, n, *s.missing, r, a, b);
          wr(k) = weight(r);
        }
      } else {
        // No option gives such a member a weight.
        wr(k) = 0.0f;
      }
    }
    if (nbatch > 0) {
      correlate();
    }
    wsum = 0.0f;
    for (int k = 1; k <= nw; ++k) {
      wsum = wr(k) + wsum;
    }
  }

  // 2. Normalise.
  for (int k = 1; k <= nw; ++k) {
    w(k) = wr(k) / wsum;
  }

  // 3. Weighted mean.
  bool allclean = centreclean;
  for (int k = 1; k <= nw; ++k) {
    allclean = allclean && clean(k);
  }
  // With a missing-value code, a month with fewer members than
  // s.min_members is missing; where none is missing, every month has nw.
  const float v = s.missing.value_or(0.0f);
  if (allclean && s.missing && nw < s.min_members) {
    std::fill_n(avg, std::max(nmon, 0), v);
    return;
  }
  if (allclean) {
    constexpr int block = static_cast<int>(monthblock);
    int i = 1;
    for (; i + block - 1 <= nmon; i += block) {
      meanmonths<monthblock>(m, nb, w, nw, i, &av(i));
    }
    for (; i <= nmon; ++i) {
      meanmonths<1>(m, nb, w, nw, i, &av(i));
    }
    return;
  }
  // Missing values leave the mean, and the weights of the members that
  // remain are scaled back up to the whole. The sum of those weights runs
  // beside the accumulator, over the same members.
  for (int i = 1; i <= nmon; ++i) {
    float acc = 0.0f;
    float sum = 0.0f;
    int present = 0;
    for (int k = 1; k <= nw; ++k) {
      const float x = m(i, nb(k));
      const bool kept = x != v;
      const float withx = w(k) * x + acc;
      const float withw = w(k) + sum;
      acc = kept ? withx : acc;
      sum = kept ? withw : sum;
      present += kept;
    }
    const bool gap = present < nw;
    av(i) = m(i, ig) == v || present < s.min_members ? v : gap ? acc / sum : acc;
  }
}

int skippedmonths(const float *first, int nmon) {
  int nskip = 0;
  for (int i = 0; i < std::min(skipmonths, nmon); ++i) {
    if (first[i] == skipmark) {
      ++nskip;
    }
  }
  return nskip;
}

} // namespace smoothing
