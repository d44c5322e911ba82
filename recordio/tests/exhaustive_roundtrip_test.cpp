// Every float bit pattern written under 1PE15.8 and read back under E15.8,
// and written under common F and E forms by editout's shortcuts and by the
// rules, and four at a time as records of word fields are; every quotient
// of the digits of a field of 8 characters by a power of ten.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "recordio/internal/decimal_digits.h"
#include "recordio/internal/decode_word.h"
#include "recordio/internal/edit.h"
#include "recordio/internal/wordlanes.h"
#include "recordio/testing/editdesc.h"

namespace recordio {
namespace {

// The written form keeps 8 truncated digits and, when the 8th is 5 or more,
// rounds it into the 7th: up to 5e-7 of the leading digit's unit, so a
// normal float (ulp at least 2^-24 of its value) can be written as much as
// 5e-7 × 2^24 = 8.4 ulps away, and reading adds half an ulp. Patterns that
// share a written form cannot all come back; the sweep counts how far each
// one lands.
constexpr std::uint32_t max_ulps = 8;

struct tally {
  std::uint64_t ulps[max_ulps + 2] = {}; // 0 (exact) to max_ulps; the last: further
  std::uint64_t negative_zero = 0;       // written as zero, read back as +0
  std::uint64_t nan_sign_kept = 0;       // NaN read back as the quiet NaN of its sign
  std::uint64_t other = 0;               // an error, a NaN lost, a sign or class changed
  std::vector<std::uint32_t> strays;     // the first patterns beyond max_ulps, or "other"
};

void note_stray(tally &t, std::uint32_t bits) {
  if (t.strays.size() < 1000) t.strays.push_back(bits);
}

void sweep(std::uint64_t first, std::uint64_t last, tally &t) {
  fmtitem desc{fmtop::E};
  desc.w = 15;
  desc.d = 8;
  record wrec;
  record rrec;
  for (std::uint64_t p = first; p < last; ++p) {
    auto bits = static_cast<std::uint32_t>(p);
    float x = std::bit_cast<float>(bits);
    record_begin_output(wrec);
    wrec.modes.scale = 1;
    editout(wrec, desc, item(x));
    record_begin_input(rrec, record_text(wrec));
    float y = 0.0f;
    int code = editin(rrec, desc, item(y));
    auto back = std::bit_cast<std::uint32_t>(y);
    if (code != 0) {
      ++t.other;
      note_stray(t, bits);
    } else if (bits == 0x80000000u && back == 0u) {
      ++t.negative_zero;
    } else if (std::isnan(x)) {
      if (std::isnan(y) && std::signbit(x) == std::signbit(y)) {
        ++t.nan_sign_kept;
      } else {
        ++t.other;
        note_stray(t, bits);
      }
    } else if (std::signbit(x) == std::signbit(y) && std::isinf(x) == std::isinf(y)) {
      // Same sign: the distance of the patterns is the distance in ulps.
      std::uint32_t d = bits > back ? bits - back : back - bits;
      ++t.ulps[std::min(d, max_ulps + 1)];
      if (d > max_ulps) note_stray(t, bits);
    } else {
      ++t.other;
      note_stray(t, bits);
    }
  }
}

TEST(ExhaustiveRoundTrip, AllFloatPatterns) {
  constexpr int workers = 4;
  constexpr std::uint64_t patterns = std::uint64_t{1} << 32;
  constexpr std::uint64_t share = patterns / workers;
  std::vector<tally> tallies(workers);
  std::vector<std::thread> threads;
  for (std::size_t j = 0; j < workers; ++j) {
    threads.emplace_back(sweep, share * j, share * (j + 1), std::ref(tallies[j]));
  }
  for (auto &th : threads) th.join();

  tally all;
  for (const auto &t : tallies) {
    for (std::uint32_t k = 0; k <= max_ulps + 1; ++k) all.ulps[k] += t.ulps[k];
    all.negative_zero += t.negative_zero;
    all.nan_sign_kept += t.nan_sign_kept;
    all.other += t.other;
    all.strays.insert(all.strays.end(), t.strays.begin(), t.strays.end());
  }
  for (std::uint32_t k = 0; k <= max_ulps; ++k) {
    std::printf("%u ulps: %llu\n", k, static_cast<unsigned long long>(all.ulps[k]));
  }
  std::printf("more than %u ulps: %llu\nnegative zero: %llu\nNaN, sign kept: %llu\nother: %llu\n",
              max_ulps, static_cast<unsigned long long>(all.ulps[max_ulps + 1]),
              static_cast<unsigned long long>(all.negative_zero),
              static_cast<unsigned long long>(all.nan_sign_kept),
              static_cast<unsigned long long>(all.other));
  for (std::uint32_t b : all.strays) std::printf("stray: %08x\n", b);

  EXPECT_EQ(all.ulps[max_ulps + 1], 0u);
  EXPECT_EQ(all.other, 0u);
  EXPECT_EQ(all.negative_zero, 1u);
  EXPECT_EQ(all.nan_sign_kept, 2 * ((std::uint64_t{1} << 23) - 1));
}

struct outputform {
  fmtitem desc;
  editmodes modes;
};

// The first pattern in [first, last) whose field differs between editout
// and editout_full under one of the forms; `last` when none does.
std::uint64_t first_difference(std::uint64_t first, std::uint64_t last,
                               const std::vector<outputform> &forms) {
  record fast;
  record full;
  for (std::uint64_t p = first; p < last; ++p) {
    float x = std::bit_cast<float>(static_cast<std::uint32_t>(p));
    for (const outputform &f : forms) {
      record_begin_output(fast);
      record_begin_output(full);
      fast.modes = f.modes;
      full.modes = f.modes;
      editout(fast, f.desc, item(x));
      editout_full(full, f.desc, item(x));
      if (record_text(fast) != record_text(full)) return p;
    }
  }
  return last;
}

TEST(ExhaustiveOutput, ShortcutsWriteWhatTheRulesWrite) {
  using recordio_test::desc;
  const std::vector<outputform> forms = {
      {desc(fmtop::F, 7, 2), {}},  {desc(fmtop::F, 10, 4), recordio_test::plus()},
      {desc(fmtop::F, 12, 7), {}}, {desc(fmtop::F, 0, 3), {}},
      {desc(fmtop::E, 15, 8), {}},
  };
  constexpr int workers = 4;
  constexpr std::uint64_t patterns = std::uint64_t{1} << 32;
  constexpr std::uint64_t share = patterns / workers;
  std::vector<std::uint64_t> found(workers);
  std::vector<std::thread> threads;
  for (std::size_t j = 0; j < workers; ++j) {
    threads.emplace_back(
        [&found, &forms, j] { found[j] = first_difference(share * j, share * (j + 1), forms); });
  }
  for (auto &th : threads) th.join();
  for (std::size_t j = 0; j < workers; ++j) {
    EXPECT_EQ(found[j], share * (j + 1)) << "differs at " << std::hex << found[j];
  }
}

// Runs `check(first, last)` on `workers` threads over [0, count) in equal
// shares; each returns the first value in its share that fails, or `last`.
void expect_all(std::uint64_t count, int workers,
                const std::function<std::uint64_t(std::uint64_t, std::uint64_t)> &check) {
  const std::uint64_t share = count / static_cast<std::uint64_t>(workers);
  std::vector<std::uint64_t> found(static_cast<std::size_t>(workers));
  std::vector<std::thread> threads;
  for (std::size_t j = 0; j < found.size(); ++j) {
    const std::uint64_t last = j + 1 == found.size() ? count : share * (j + 1);
    threads.emplace_back([&found, &check, j, share, last] { found[j] = check(share * j, last); });
  }
  for (auto &th : threads) th.join();
  for (std::size_t j = 0; j < found.size(); ++j) {
    const std::uint64_t last = j + 1 == found.size() ? count : share * (j + 1);
    EXPECT_EQ(found[j], last) << "fails at " << std::hex << found[j];
  }
}

// The digits of a usual field of up to 8 characters, m below 10^8, over 10^k
// for every k up to 22: the product with the correctly rounded inverse
// rounds to the float of the correctly rounded quotient, so the reads four
// at a time never divide (quotient_real divides near a float's midpoint).
TEST(ExhaustiveInput, EightDigitQuotientsNeedNoDivision) {
  expect_all(100'000'000, 8, [](std::uint64_t first, std::uint64_t last) {
    for (std::uint64_t m = first; m < last; ++m) {
      const auto x = static_cast<double>(m);
      for (std::size_t k = 0; k <= decoding::max_exact_power10; ++k) {
        const auto product = static_cast<float>(x * decoding::inverse_power10[k]);
        const auto quotient = static_cast<float>(x / power10(static_cast<std::int64_t>(k)));
        if (std::bit_cast<std::uint32_t>(product) != std::bit_cast<std::uint32_t>(quotient)) {
          return m;
        }
      }
    }
    return last;
  });
}

// Every pattern in the four fields of f7.2, f8.3, f5.0 and f8.7, written by
// the kernel against editout field by field, and the fields read back by
// the kernel against decode_word_real field by field.
TEST(ExhaustiveLanes, EveryPatternWrittenAndReadAsFieldByField) {
  if (!lanesrun()) GTEST_SKIP() << "the processor has no AVX2";
  using recordio_test::desc;
  const std::vector<wordfield> fields = {{desc(fmtop::F, 7, 2), 0},
                                         {desc(fmtop::F, 8, 3), 7},
                                         {desc(fmtop::F, 5, 0), 15},
                                         {desc(fmtop::F, 8, 7), 20}};
  const wordlanes lanes = lanesof(fields);
  ASSERT_EQ(lanes.writes.size(), 1u);
  ASSERT_EQ(lanes.reads.size(), 1u);
  expect_all(std::uint64_t{1} << 32, 8, [&](std::uint64_t first, std::uint64_t last) {
    std::array<float, 4> values{};
    std::array<float, 4> back{};
    std::array<ioitem, 4> in{};
    std::array<ioitem, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
      in[i] = item(values[i]);
      out[i] = item(back[i]);
    }
    record line;
    record_begin_input(line, std::string(64, ' '));
    record field;
    for (std::uint64_t p = first; p < last; ++p) {
      values.fill(std::bit_cast<float>(static_cast<std::uint32_t>(p)));
      const unsigned left = writelanes(lanes, 0, in.data(), line.buf.data());
      line.len = 28;
      bool usual = true;
      std::array<std::uint32_t, 4> want{};
      for (std::size_t i = 0; i < 4; ++i) {
        const fmtitem &d = fields[i].desc;
        record_begin_output(field);
        editout(field, d, in[i]);
        const std::string_view text(line.buf.data() + fields[i].at, static_cast<std::size_t>(d.w));
        std::uint64_t shown = 0;
        if (fixed_digits(values[i], d.d, shown) == (((left >> i) & 1) != 0)) return p;
        if (((left >> i) & 1) != 0) {
          std::copy(record_text(field).begin(), record_text(field).end(),
                    line.buf.begin() + fields[i].at);
        } else if (text != record_text(field)) {
          return p;
        }
        std::uint64_t word = 0;
        const std::int64_t end = fields[i].at + d.w;
        const std::int64_t from = std::max<std::int64_t>(end - 8, 0);
        std::memcpy(&word, line.buf.data() + from, 8);
        word <<= 8 * (from + 8 - end);
        const std::uint64_t keep = ~std::uint64_t{0} << (8 * (8 - d.w));
        word = (word & keep) | (0x2020202020202020 & ~keep);
        float v = 0.0f;
        usual = usual && decode_word_real(word, d.d, 0, v);
        want[i] = std::bit_cast<std::uint32_t>(v);
      }
      if (readlanes(lanes, 0, line.buf.data(), out.data()) != usual) return p;
      for (std::size_t i = 0; usual && i < 4; ++i) {
        if (std::bit_cast<std::uint32_t>(back[i]) != want[i]) return p;
      }
    }
    return last;
  });
}

} // namespace
} // namespace recordio
