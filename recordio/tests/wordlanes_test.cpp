// The four-at-a-time kernels of records of word fields against the word
// paths field by field: reads against decode_word_real, writes against
// editout, over random fields and values and the values where rounding ties
// or carries, for every w from 1 to 8 and every d the kernels take.
#include "recordio/internal/wordlanes.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recordio/internal/decimal_digits.h"
#include "recordio/internal/decode_word.h"
#include "recordio/internal/edit.h"
#include "recordio/internal/edit_defaults.h"

namespace recordio {
namespace {

// Four fields of the given descriptors one after another, from position `at`.
std::vector<wordfield> fieldsof(const std::array<fmtitem, 4> &descs, std::int64_t at) {
  std::vector<wordfield> fields;
  for (const fmtitem &desc : descs) {
    fields.push_back({desc, at});
    at += desc.w;
  }
  return fields;
}

fmtitem fixed(int w, int d) {
  fmtitem desc{fmtop::F};
  desc.w = w;
  desc.d = d;
  return desc;
}

// Four descriptors of random widths and digits, op F or another real one.
std::array<fmtitem, 4> randomdescs(std::mt19937_64 &gen, bool fonly, int maxd) {
  static const fmtop reals[] = {fmtop::F, fmtop::E, fmtop::D, fmtop::ES, fmtop::EN, fmtop::Qreal};
  std::array<fmtitem, 4> descs{};
  for (fmtitem &desc : descs) {
    const int w = static_cast<int>(gen() % 8) + 1;
    desc = fixed(w, static_cast<int>(gen() % static_cast<std::uint64_t>(maxd + 1)));
    if (!fonly) desc.op = reals[gen() % std::size(reals)];
  }
  return descs;
}

// The field words of `fields` in the record `text`, as editin reads them.
std::uint64_t wordat(const std::string &text, const wordfield &f) {
  record rec;
  record_begin_input(rec, text);
  rec.pos = f.at;
  std::uint64_t word = 0;
  const std::int64_t end = f.at + f.desc.w;
  const std::int64_t from = std::max<std::int64_t>(end - 8, 0);
  std::memcpy(&word, rec.buf.data() + from, 8);
  word <<= 8 * (from + 8 - end);
  const std::uint64_t keep = ~std::uint64_t{0} << (8 * (8 - f.desc.w));
  return (word & keep) | (0x2020202020202020 & ~keep);
}

// Reads four fields of `text` with readlanes and field by field: the same
// bits, and it takes them exactly when every one is a usual field.
void expectreadsame(const std::vector<wordfield> &fields, const std::string &text) {
  const wordlanes lanes = lanesof(fields);
  ASSERT_EQ(lanes.reads.size(), 1u);
  std::array<float, 4> got{};
  std::array<ioitem, 4> items{};
  for (std::size_t i = 0; i < 4; ++i) items[i] = item(got[i]);
  record rec;
  record_begin_input(rec, text);
  const bool taken = readlanes(lanes, 0, rec.buf.data(), items.data());
  bool usual = true;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint64_t word = wordat(text, fields[i]);
    const int d = fields[i].desc.d;
    float want = 0.0f;
    const bool ok = decode_word_real(word, d, 0, want);
    usual = usual && ok;
    if (taken) {
      ASSERT_TRUE(ok) << '"' << text << "\" field " << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want))
          << '"' << text << "\" field " << i;
    }
  }
  EXPECT_EQ(taken, usual) << '"' << text << '"';
}

TEST(WordLanes, ReadAsFieldByField) {
  if (!lanesrun()) GTEST_SKIP() << "the processor has no AVX2";
  std::mt19937_64 gen(2000);
  static const std::string odd = " +-.0123456789eE,\tx";
  for (int round = 0; round < 200000; ++round) {
    const std::array<fmtitem, 4> descs = randomdescs(gen, false, 9);
    const std::int64_t at = static_cast<std::int64_t>(gen() % 10);
    const std::vector<wordfield> fields = fieldsof(descs, at);
    std::string text(static_cast<std::size_t>(at), gen() % 2 ? ' ' : '7');
    for (const fmtitem &desc : descs) {
      std::string field;
      record out;
      record_begin_output(out);
      switch (gen() % 4) {
      case 0: // characters at random
        for (int c = 0; c < desc.w; ++c) field += odd[gen() % odd.size()];
        break;
      case 1: { // digits with a point somewhere, or none
        float v = std::bit_cast<float>(static_cast<std::uint32_t>(gen()));
        if (!std::isfinite(v)) v = 1.0f;
        editout(out, fixed(desc.w, static_cast<int>(gen() % 8)), item(v));
        field = std::string(record_text(out));
        break;
      }
      default: { // a value written under the field's own F
        float v = static_cast<float>(static_cast<std::int64_t>(gen() % 2000001) - 1000000) /
                  static_cast<float>(std::pow(10.0, static_cast<double>(gen() % 7)));
        editout(out, fixed(desc.w, desc.d % 8), item(v));
        field = std::string(record_text(out));
      }
      }
      text += field;
    }
    expectreadsame(fields, text);
  }
}

// The usual fields of every shape: from 1 to 8 columns, a sign or none, the
// point anywhere after the first digit or none, digits at random.
TEST(WordLanes, ReadsEveryShape) {
  if (!lanesrun()) GTEST_SKIP() << "the processor has no AVX2";
  std::mt19937_64 gen(1851);
  std::vector<std::string> shapes;
  for (int w = 1; w <= 8; ++w) {
    for (int digits = 1; digits <= w; ++digits) {
      for (int point = -1; point < digits; ++point) {
        for (int sign = 0; sign < 3; ++sign) {
          std::string field(static_cast<std::size_t>(digits), 'd');
          if (point >= 0) field.insert(static_cast<std::size_t>(point + 1), ".");
          if (sign > 0) field.insert(field.begin(), sign == 1 ? '-' : '+');
          if (field.size() > static_cast<std::size_t>(w)) continue;
          shapes.push_back(std::string(static_cast<std::size_t>(w) - field.size(), ' ') + field);
        }
      }
    }
  }
  for (int round = 0; round < 50000; ++round) {
    std::array<fmtitem, 4> descs{};
    std::string text;
    for (fmtitem &desc : descs) {
      std::string field = shapes[gen() % shapes.size()];
      for (char &c : field) {
        if (c == 'd') c = static_cast<char>('0' + gen() % 10);
      }
      desc = fixed(static_cast<int>(field.size()), static_cast<int>(gen() % 10));
      text += field;
    }
    expectreadsame(fieldsof(descs, 0), text);
  }
}

// Writes four values under four F descriptors with writelanes and each with
// editout: the fields it takes are editout's, and those it leaves the word
// form does not take.
void expectwritesame(const std::array<fmtitem, 4> &descs,
                     const std::array<std::uint32_t, 4> &bits) {
  const std::vector<wordfield> fields = fieldsof(descs, 3);
  const wordlanes lanes = lanesof(fields);
  ASSERT_EQ(lanes.writes.size(), 1u);
  std::array<float, 4> values{};
  std::array<ioitem, 4> items{};
  for (std::size_t i = 0; i < 4; ++i) {
    values[i] = std::bit_cast<float>(bits[i]);
    items[i] = item(values[i]);
  }
  std::string line(64, '#');
  const unsigned left = writelanes(lanes, 0, items.data(), line.data());
  EXPECT_EQ(line.substr(0, 3), "###");
  for (std::size_t i = 0; i < 4; ++i) {
    const fmtitem &desc = descs[i];
    std::uint64_t shown = 0;
    const bool word = fixed_digits(values[i], desc.d, shown);
    ASSERT_EQ(((left >> i) & 1) == 0, word) << std::hex << bits[i] << " field " << i;
    if (!word) continue;
    record rec;
    record_begin_output(rec);
    editout(rec, desc, item(values[i]));
    ASSERT_EQ(line.substr(static_cast<std::size_t>(fields[i].at), static_cast<std::size_t>(desc.w)),
              record_text(rec))
        << std::hex << bits[i] << std::dec << " under f" << desc.w << '.' << desc.d;
  }
}

TEST(WordLanes, WriteAsFieldByField) {
  if (!lanesrun()) GTEST_SKIP() << "the processor has no AVX2";
  std::mt19937_64 gen(1983);
  std::vector<std::uint32_t> hard = {0,          0x80000000, 0x7f800000, 0xff800000, 0x7fc00000,
                                     0xffc00000, 1,          0x807fffff, 0x00800000, 0x7f7fffff};
  for (int d = 0; d <= 7; ++d) {
    // The ties of d, the odd multiples of 2^-(d + 1) where |x| × 10^d is a
    // half-integer, and their neighbours; the values that carry.
    for (std::uint32_t odd = 1; odd < (1u << 24); odd += odd < 200 ? 2 : 2 * 65537) {
      const auto tie = std::bit_cast<std::uint32_t>(std::ldexp(static_cast<float>(odd), -(d + 1)));
      hard.insert(hard.end(), {tie - 1, tie, tie + 1});
    }
    for (double carry = 0.5; carry < 1e8; carry = carry * 10 + 4.5) {
      const auto at = std::bit_cast<std::uint32_t>(static_cast<float>(carry * std::pow(10.0, -d)));
      for (std::uint32_t j = 0; j < 9; ++j) hard.push_back(at - 4 + j);
    }
  }
  for (int round = 0; round < 200000; ++round) {
    const std::array<fmtitem, 4> descs = randomdescs(gen, true, 7);
    std::array<std::uint32_t, 4> bits{};
    for (std::uint32_t &b : bits) {
      switch (gen() % 3) {
      case 0: b = hard[gen() % hard.size()]; break;
      case 1:
        b = std::bit_cast<std::uint32_t>(
            static_cast<float>(static_cast<std::int64_t>(gen() % 20000001) - 10000000) / 1000.0f);
        break;
      default: b = static_cast<std::uint32_t>(gen());
      }
      if (gen() % 2) b |= 0x80000000;
    }
    expectwritesame(descs, bits);
  }
}

} // namespace
} // namespace recordio
