// The misreads of the monthly data file told on standard error: a line's
// findings as it is read, the store's once it is read.
#include "driver/misreads.h"

#include <bit>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "driver/floattext.h"
#include "driver/listvalue.h"
#include "driver/yearrecord.h"
#include "smoothing/queensdata.h"
#include "recordio/statements.h"

namespace driver {

namespace {

constexpr auto warning = recordio::diagnostic::warning;

// "FILE, line L: grid point G[, year Y]: "
std::string place(std::string_view file, const misreadat &at) {
  std::string text = std::string(file) + ", line " + std::to_string(at.line) + ": grid point " +
                     std::to_string(at.ig);
  if (at.k > 0) text += ", year " + std::to_string(at.year);
  return text + ": ";
}

std::string firstline(misread kind, std::string_view file, const misreadat &at) {
  switch (kind) {
  case misread::otheryear:
    return std::string(file) + ", line " + std::to_string(at.line) + ": the record's year " +
           std::to_string(at.detail) + " is not the year asked for, " + std::to_string(at.year);
  case misread::longheader:
    return place(file, at) + "the header line is longer than the " + std::to_string(headerlen) +
           " characters kept; the rest is not written";
  case misread::shortrecord:
    return place(file, at) + "the record ends after column " + std::to_string(at.detail) +
           ", before the last field its format reads; the rest is read as blanks";
  case misread::textpast:
    return place(file, at) + "text past column " + std::to_string(at.detail) +
           ", the last its format reads: is the format narrower than the records?";
  }
  return {};
}

// The numbers of a header line, as far as the one at `upto` (from 0): each
// a run of an optional sign, digits with at most one point, and an
// exponent, converted as the coordinate file's numbers are.
std::vector<float> headernumbers(std::string_view line, std::size_t upto) {
  std::vector<float> numbers;
  auto digit = [&line](std::size_t p) { return p < line.size() && line[p] >= '0' && line[p] <= '9'; };
  std::size_t p = 0;
  while (p < line.size() && numbers.size() <= upto) {
    std::size_t q = p;
    if (line[q] == '+' || line[q] == '-') ++q;
    if (!digit(q) && !(q < line.size() && line[q] == '.' && digit(q + 1))) {
      ++p;
      continue;
    }
    while (digit(q)) ++q;
    if (q < line.size() && line[q] == '.') ++q;
    while (digit(q)) ++q;
    if (q < line.size() && std::string_view("eEdD").find(line[q]) != std::string_view::npos) {
      std::size_t e = q + 1;
      if (e < line.size() && (line[e] == '+' || line[e] == '-')) ++e;
      if (digit(e)) {
        q = e;
        while (digit(q)) ++q;
      }
    }
    float v = 0.0f;
    numbers.push_back(listreal(line.substr(p, q - p), v) ? v : std::numeric_limits<float>::quiet_NaN());
    p = q;
  }
  return numbers;
}

// The header lines compared with their grid points' coordinates, where grid
// point 1's holds its own as two consecutive numbers (in either order).
void tellheaders(runnotes &notes, const gridstore &g, std::string_view file,
                 std::int64_t perpoint) {
  if (g.npts < 2) return;
  auto coords = [&g](int ig) {
    const auto i = static_cast<std::size_t>(ig - 1);
    return std::pair{g.coord[i], g.coord[static_cast<std::size_t>(g.ptcap) + i]};
  };
  auto line = [&g](int ig) { return std::string_view(header(g, ig), headerlen); };
  const auto [x1, y1] = coords(1);
  const std::vector<float> first = headernumbers(line(1), headerlen);
  std::size_t at = 0;
  bool swapped = false;
  for (; at + 1 < first.size(); ++at) {
    if (first[at] == x1 && first[at + 1] == y1) break;
    if (first[at] == y1 && first[at + 1] == x1) {
      swapped = true;
      break;
    }
  }
  if (at + 1 >= first.size()) return;
  for (int ig = 2; ig <= g.npts; ++ig) {
    auto [x, y] = coords(ig);
    if (swapped) std::swap(x, y);
    const std::vector<float> numbers = headernumbers(line(ig), at + 1);
    if (numbers.size() > at + 1 && numbers[at] == x && numbers[at + 1] == y) continue;
    if (notes.offheaders++ > 0) continue;
    const misreadat where{1 + (ig - 1) * perpoint, ig, 0, 0, 0};
    recordio::iodiagnostic(warning, place(file, where) + "the header line does not hold the grid "
                                    "point's coordinates " + shortest(x) + " " + shortest(y) +
                                    " as its numbers " + std::to_string(at + 1) + " and " +
                                    std::to_string(at + 2) + ", where grid point 1's holds its "
                                    "own: is the coordinate file in step with the data?");
  }
}

// The monthly values as they stand in the file, one callback each: grid
// point ig (from 1), month m (from 0).
template <class Each> void eachvalue(const gridstore &g, Each each) {
  const int months = 12 * yearrecords(g.nmon);
  const auto column = static_cast<std::ptrdiff_t>(12) * g.yrcap;
  const float *data = g.mdata.data();
  for (int ig = 1; ig <= g.npts; ++ig) {
    const float *series = data + (ig - 1) * column;
    for (int m = 0; m < months; ++m) {
      if (!each(ig, m, series[m])) return;
    }
  }
}

// A value at or below -99 or at or above 9999 that makes up at least 0.1 %
// of the values: the missing-value code of many data sets. The values that
// can are found in one pass that keeps at most 1000 of them at a time (a
// value of more than a 1001st of the stream always stays), then counted.
void tellmissingcode(runnotes &notes, const gridstore &g, std::string_view file,
                     std::int64_t perpoint, std::int64_t lines) {
  const std::int64_t total = std::int64_t{g.npts} * 12 * yearrecords(g.nmon);
  if (total == 0 || notes.extremes * 1000 < total) return;
  constexpr std::size_t kept = 1000;
  std::unordered_map<std::uint32_t, std::int64_t> counts;
  counts.reserve(2 * kept);
  eachvalue(g, [&](int, int, float v) {
    if (!extreme(v)) return true;
    const auto bits = std::bit_cast<std::uint32_t>(v);
    if (auto it = counts.find(bits); it != counts.end()) {
      ++it->second;
    } else if (counts.size() < kept) {
      counts.emplace(bits, 1);
    } else {
      for (auto &entry : counts) --entry.second;
      std::erase_if(counts, [](const auto &entry) { return entry.second == 0; });
    }
    return true;
  });
  for (auto &entry : counts) entry.second = 0;
  eachvalue(g, [&](int, int, float v) {
    if (extreme(v)) {
      if (auto it = counts.find(std::bit_cast<std::uint32_t>(v)); it != counts.end()) ++it->second;
    }
    return true;
  });
  // The most frequent, the first in the file of those as frequent.
  std::uint32_t code = 0;
  std::int64_t most = 0;
  misreadat where;
  eachvalue(g, [&](int ig, int m, float v) {
    if (!extreme(v)) return true;
    const auto bits = std::bit_cast<std::uint32_t>(v);
    const std::int64_t n = counts[bits];
    if (n * 1000 >= total && n > most) {
      most = n;
      code = bits;
      const std::int64_t k = m / 12 + 1;
      where = {1 + (ig - 1) * perpoint + 1 + (k - 1) * lines, ig, k, yearof(g.iyr1, k), 0};
    }
    return true;
  });
  if (most == 0) return;
  const std::string value = shortest(std::bit_cast<float>(code));
  char share[32];
  std::snprintf(share, sizeof share, "%.1f", 100.0 * static_cast<double>(most) /
                                                 static_cast<double>(total));
  recordio::iodiagnostic(warning, place(file, where) + value + " makes up " + share +
                                      " % of the monthly values: if it marks missing months, "
                                      "give --missing " + value);
}

} // namespace

void tellmisread(runnotes &notes, misread kind, std::string_view file, const misreadat &at,
                 std::int64_t count) {
  std::int64_t &told = notes.misreads[static_cast<int>(kind)];
  if (told == 0 && count > 0) recordio::iodiagnostic(warning, firstline(kind, file, at));
  told += count;
}

void tellstore(runnotes &notes, const gridstore &g, std::string_view file, std::int64_t lines,
               bool missing) {
  const std::int64_t perpoint = 1 + yearrecords(g.nmon) * lines;
  tellheaders(notes, g, file, perpoint);
  if (!missing) tellmissingcode(notes, g, file, perpoint, lines);
  if (g.npts >= 1) notes.nskip = smoothing::skippedmonths(g.mdata.data(), g.nmon);
}

} // namespace driver
