// Records of word fields read and written whole against the walk that edits
// them field by field: the same format behind a TR0, which moves nowhere but
// makes the walk no record of word fields.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recordio/editapart.h"
#include "recordio/internal/edit.h"

namespace recordio {
namespace {

// The formats, each of data descriptors alone that take word fields on
// input, on output or both, and a few that do not (a G, a width of 9, a
// reversion, I0).
const std::vector<std::string> formats = {
    "(i5,12f7.2)",
    "(i8,f8.0,f8.7,f1.0,f2.1,i1,f3.2,f4.3)",
    "(3i4,4f6.3)",
    "(2(i3,f4.1),i2.2,i8.8,i3.0)",
    "(e8.2,d7.1,es8.1,en8.2,q8.1,f5.2)",
    "(f8.3,e8.1,i4)",
    "(i5,f9.2)",
    "(i5,g7.2)",
    "(i0,f7.2)",
    "(i3,f4.1)",
};

// The same walk field by field.
std::string fieldbyfield(const std::string &format) { return "(tr0," + format.substr(1); }

// The items of a statement: integers, reals and 4-character texts in turn,
// each set and looked at as its 32 bits; the last one may be a text of 5
// characters, which is no word.
struct statement {
  std::vector<std::int32_t> ints;
  std::vector<float> reals;
  std::vector<std::array<char, 5>> texts;
  std::vector<ioitem> items;

  statement(std::size_t n, bool lastnoword) : ints(n), reals(n), texts(n) {
    for (std::size_t k = 0; k < n; ++k) {
      if (lastnoword && k + 1 == n) {
        items.push_back(item(texts[k].data(), 5));
        continue;
      }
      switch (k % 5) {
      case 0: items.push_back(item(ints[k])); break;
      case 4: items.push_back(item(texts[k].data(), 4)); break;
      default: items.push_back(item(reals[k])); break;
      }
    }
  }
  void set(std::size_t k, std::uint32_t bits) { std::memcpy(items[k].addr, &bits, 4); }
  std::uint32_t get(std::size_t k) const {
    std::uint32_t bits = 0;
    std::memcpy(&bits, items[k].addr, 4);
    return bits;
  }
};

fmtprog parsed(const std::string &text) {
  fmtprog prog;
  EXPECT_EQ(parseformat(text, prog), 0) << text;
  return prog;
}

// Values whose fields are hard to write: around the carries and ties of
// every d, the edges of the word forms, and the patterns that are not numbers.
std::vector<std::uint32_t> hardvalues() {
  std::vector<std::uint32_t> v = {0,          0x80000000, 0x7f800000, 0xff800000, 0x7fc00000,
                                  0xffc00000, 1,          0x807fffff, 0x00800000, 0x7f7fffff,
                                  0xff7fffff, 99999999,   100000000,  0x80000001, 0xfa0a1f01};
  for (int d = 0; d <= 8; ++d) {
    const double unit = std::pow(10.0, -d);
    for (double at : {0.5, 0.95, 9.5, 99.5, 999.5, 9999.5, 99999.5, 999999.5, 9999999.5}) {
      const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(at * unit));
      for (std::uint32_t j = 0; j < 5; ++j)
        v.insert(v.end(), {bits - 2 + j, (bits - 2 + j) | 0x80000000});
    }
  }
  return v;
}

TEST(WordRecords, WrittenAsFieldByField) {
  std::mt19937_64 gen(1851);
  const std::vector<std::uint32_t> hard = hardvalues();
  for (const std::string &format : formats) {
    SCOPED_TRACE(format);
    const fmtprog whole = parsed(format);
    const fmtprog apart = parsed(fieldbyfield(format));
    for (std::size_t cases = 0; cases < 28; ++cases) {
      const std::size_t n = cases % 14 + 1;
      statement s(n, cases >= 14);
      record rec;
      record other;
      recordblock got;
      recordblock want;
      for (int round = 0; round < 3000; ++round) {
        for (std::size_t k = 0; k < n; ++k) {
          std::uint32_t bits = static_cast<std::uint32_t>(gen());
          switch (gen() % 4) {
          case 0: bits = hard[gen() % hard.size()]; break;
          case 1:
            bits = std::bit_cast<std::uint32_t>(
                static_cast<float>(static_cast<std::int32_t>(bits) % 200000) / 100.0f);
            break;
          case 2: bits %= 2000000; break;
          default: break;
          }
          s.set(k, bits);
        }
        ASSERT_EQ(editoutput(whole, rec, s.items, appendrecord, &got),
                  editoutput(apart, other, s.items, appendrecord, &want));
      }
      EXPECT_EQ(got.text, want.text) << n << " items, the last a word: " << (cases < 14);
      EXPECT_EQ(got.ends, want.ends);
    }
  }
}

// A field of w characters: a value written under the descriptor (the usual
// field), that text with a character changed, or characters at random.
std::string randomfield(std::mt19937_64 &gen, const fmtitem &desc) {
  static const std::string odd = " +-.0123456789eEdDqQ,\tx";
  const auto w = static_cast<std::size_t>(desc.w > 0 ? desc.w : 4);
  std::string field;
  if (gen() % 4 != 0) {
    record rec;
    record_begin_output(rec);
    float v = static_cast<float>(static_cast<std::int64_t>(gen() % 4000001) - 2000000) /
              static_cast<float>(std::pow(10.0, static_cast<double>(gen() % 5)));
    std::int32_t i = static_cast<std::int32_t>(gen() % 2000001) - 1000000;
    editout(rec, desc, desc.op == fmtop::I ? item(i) : item(v));
    field = std::string(record_text(rec));
    if (gen() % 3 == 0) field[gen() % field.size()] = odd[gen() % odd.size()];
  } else {
    for (std::size_t j = 0; j < w; ++j) field += odd[gen() % odd.size()];
  }
  field.resize(w, ' ');
  return field;
}

TEST(WordRecords, ReadAsFieldByField) {
  std::mt19937_64 gen(1983);
  for (const std::string &format : formats) {
    SCOPED_TRACE(format);
    const fmtprog whole = parsed(format);
    const fmtprog apart = parsed(fieldbyfield(format));
    std::vector<fmtitem> descs;
    for (const fmtitem &it : whole.items) {
      if (is_data_descriptor(it.op)) descs.push_back(it);
    }
    for (std::size_t cases = 0; cases < 28; ++cases) {
      const std::size_t n = cases % 14 + 1;
      statement got(n, cases >= 14);
      statement want(n, cases >= 14);
      record rec;
      record other;
      for (int round = 0; round < 3000; ++round) {
        std::string line;
        for (std::size_t k = 0; k < n; ++k) line += randomfield(gen, descs[k % descs.size()]);
        if (gen() % 8 == 0) line.resize(gen() % (line.size() + 1));
        if (gen() % 8 == 0) line += " 1";
        for (std::size_t k = 0; k < n; ++k) {
          const auto bits = static_cast<std::uint32_t>(gen());
          got.set(k, bits);
          want.set(k, bits);
        }
        record_begin_input(rec, line);
        record_begin_input(other, line);
        iofailure gotfailed;
        iofailure wantfailed;
        const int code = editinput(whole, rec, got.items, nullptr, nullptr, gotfailed);
        ASSERT_EQ(code, editinput(apart, other, want.items, nullptr, nullptr, wantfailed))
            << '"' << line << '"';
        for (std::size_t k = 0; k < n; ++k) {
          ASSERT_EQ(got.get(k), want.get(k)) << '"' << line << "\" item " << k;
        }
        ASSERT_EQ(rec.pos, other.pos) << '"' << line << '"';
        ASSERT_EQ(gotfailed.column, wantfailed.column);
        ASSERT_EQ(gotfailed.width, wantfailed.width);
        ASSERT_STREQ(gotfailed.text, wantfailed.text);
      }
    }
  }
}

} // namespace
} // namespace recordio
