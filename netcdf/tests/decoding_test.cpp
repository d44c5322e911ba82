// Stored values decoded as the CF conventions read them: the fill value,
// missing_value, NaN and the valid range mark missing values, compared in
// the stored type; packed values are unpacked in double precision and
// rounded once to single precision.
#include "netcdf/decoding.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr float v = -99.0f; // the code that marks a missing value in the store

// Comparing bits tells -0.0 from 0.0, which == does not, and shows a difference in the last place.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Decodes with a step of 2 in the output, as the store's columns are not always adjacent, and
// returns the values without the gaps. The count of missing values goes to `missing` when it is
// not null.
template <class T>
std::vector<float> decoded(const netcdf::decoding &d, const std::vector<T> &stored,
                           std::optional<float> also = std::nullopt,
                           std::size_t *missing = nullptr) {
  // The 7.0 in each slot is a mark: the odd slots must still hold it after the call.
  std::vector<float> out(stored.size() * 2, 7.0f);
  const std::size_t n = netcdf::decode(d, stored.data(), stored.size(), out.data(), 2, v, also);
  if (missing != nullptr) *missing = n;
  std::vector<float> every;
  for (std::size_t k = 0; k < out.size(); k += 2) {
    EXPECT_EQ(out[k + 1], 7.0f) << "a value between the steps was written";
    every.push_back(out[k]);
  }
  return every;
}

// The ASSERT on the sizes returns from this helper only, before the loop could index past the
// shorter vector; the calling test goes on.
void expectbits(const std::vector<float> &got, const std::vector<float> &want, const char *what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(bits(got[k]), bits(want[k])) << what << ", value " << k << ": " << got[k];
  }
}

TEST(Decoding, Floats) {
  netcdf::decoding d;
  d.type = NC_FLOAT;
  // The attribute is widened from the float nearest to it. For -999.9 below, the double literal
  // would be a different number from the stored float and would not match it.
  d.fill = static_cast<double>(-9999.0f);
  d.missing = {static_cast<double>(-999.9f)};
  std::size_t missing = 0;
  // The largest finite float and -0.0 are ordinary values and must come through with their bits
  // unchanged.
  expectbits(
      decoded<float>(d, {1.5f, -9999.0f, NAN, -999.9f, 0x1.fffffep127f, -0.0f}, {}, &missing),
      {1.5f, v, v, v, 0x1.fffffep127f, -0.0f}, "fill, NaN and missing_value");
  EXPECT_EQ(missing, 3u);
  expectbits(decoded<float>(d, {2.0f, 3.0f}, 3.0f), {2.0f, v}, "the value that --missing names");
}

// 1 + 2^-24 lies halfway between 1 and the next float, 1 + 2^-23, and the tie goes to the even
// one, 1. Adding 2^-40 puts it above the halfway point, so it rounds up. 1e300 is too large for a
// float and becomes infinity, not a missing value.
TEST(Decoding, DoublesRoundOnceToNearest) {
  netcdf::decoding d;
  d.type = NC_DOUBLE;
  d.fill = NC_FILL_DOUBLE;
  expectbits(
      decoded<double>(d, {0.1, 1.0 + 0x1p-24, 1.0 + 0x1p-24 + 0x1p-40, 1e300, NC_FILL_DOUBLE}),
      {0x1.99999ap-4f, 1.0f, 0x1.000002p0f, INFINITY, v}, "rounding and the default fill");
}

// The range is compared with the stored shorts and its ends belong to it: 30000 is unpacked, 30001
// is missing.
TEST(Decoding, PackedShorts) {
  netcdf::decoding d;
  d.type = NC_SHORT;
  d.fill = -32767;
  d.missing = {-32000};
  d.validmin = -30000;
  d.validmax = 30000;
  d.packed = true;
  d.scale = 0.01;
  d.offset = 10.0;
  // 123 x 0.01 + 10 in double is 11.23 within a double's rounding, then once to float.
  expectbits(decoded<short>(d, {123, -123, 0, -32767, -32000, 30001, -30001, 30000}),
             {static_cast<float>(123 * 0.01 + 10.0), static_cast<float>(-123 * 0.01 + 10.0), 10.0f,
              v, v, v, v, static_cast<float>(30000 * 0.01 + 10.0)},
             "unpacked, fill, missing_value, outside the valid range");
  EXPECT_EQ(bits(static_cast<float>(123 * 0.01 + 10.0)), bits(11.23f));
}

TEST(Decoding, RangeOfUnpackedValues) {
  netcdf::decoding d;
  d.type = NC_BYTE;
  d.fill = NC_FILL_BYTE;
  d.packed = true;
  d.scale = 0.5;
  d.validmin = 0.0;
  d.validmax = 10.0;
  // The range now applies after unpacking: stored 20 is 20 x 0.5 = 10.0 and is kept, 21 is 10.5
  // and is missing. Against the stored bytes, 20 would already be above 10.
  d.rangeunpacked = true;
  expectbits(decoded<signed char>(d, {-1, 0, 20, 21, -127}), {v, 0.0f, 10.0f, v, v},
             "a range of unpacked values");
}

// 16777217 is 2^24 + 1, halfway between two floats, and goes to the even one, 16777216.
TEST(Decoding, UnsignedAndInts) {
  netcdf::decoding d;
  d.type = NC_UINT;
  d.fill = NC_FILL_UINT;
  expectbits(decoded<unsigned>(d, {16777217u, 4294967295u, 3u}), {16777216.0f, v, 3.0f},
             "integers without packing");
}

} // namespace
