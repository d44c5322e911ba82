// Records of word fields four fields at a time with AVX2: the word paths of
// decode_word.h (reads) and of fixed_digits with fixed_chars (writes), each
// step in the four 64-bit lanes of a vector, field i of the four in lane i.
// The functions that use AVX2 carry it as their target, so that the rest of
// the program runs on any x86-64 processor; lanesof finds no run of four
// where the processor lacks it.
#include "recordio/internal/wordlanes.h"

#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "recordio/internal/decimal_digits.h"
#include "recordio/internal/decode_word.h"
#include "recordio/internal/edit.h"
#include "recordio/internal/edit_defaults.h"
#include "recordio/internal/item_word.h"

namespace recordio {

namespace {

using decoding::wordshape;
using decoding::wordshapes;

constexpr int word = 8;

// Four entries of an array, from entry j on.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i four(const std::vector<std::int64_t> &a,
                                                                std::size_t j) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a.data() + j));
}

[[gnu::target("avx2"), gnu::always_inline]] inline std::int64_t lane(__m256i v, int i) {
  switch (i) {
  case 0: return _mm256_extract_epi64(v, 0);
  case 1: return _mm256_extract_epi64(v, 1);
  case 2: return _mm256_extract_epi64(v, 2);
  default: return _mm256_extract_epi64(v, 3);
  }
}

std::int64_t load8(const char *p) {
  std::int64_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The 16 bytes from a in the low half of the vector, from b in the high
// one: two members of a wordshape that stand one after the other.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i halves(const std::uint64_t *a,
                                                                  const std::uint64_t *b) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a))),
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(b)), 1);
}

// The low 32 bits of each lane, as four 32-bit values.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i low32(__m256i v) {
  return _mm256_castsi256_si128(
      _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
}

static_assert(offsetof(wordshape, compare) == offsetof(wordshape, text) + 8 &&
              offsetof(wordshape, after) == offsetof(wordshape, before) + 8);

} // namespace

bool lanesrun() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

wordlanes lanesof(const std::vector<wordfield> &fields) {
  wordlanes l;
  const std::size_t n = fields.size() + 3;
  for (auto *a : {&l.from, &l.shift, &l.keep, &l.d, &l.power, &l.point, &l.integers, &l.pointbyte,
                  &l.spare, &l.sparesign, &l.width, &l.unused, &l.at}) {
    a->assign(n, 0);
  }
  l.bound.assign(n, 0.0f);
  std::size_t reals = 0; // fields in a row before this one that reads take four at a time
  std::size_t fixed = 0;
  for (std::size_t j = 0; j < fields.size(); ++j) {
    const fmtitem &desc = fields[j].desc;
    const std::int64_t w = desc.w;
    const int d = desc.d == absent ? 0 : desc.d;
    const std::int64_t end = fields[j].at + w;
    l.at[j] = fields[j].at;
    l.from[j] = end >= word ? end - word : 0;
    l.shift[j] = 8 * (l.from[j] + word - end);
    l.keep[j] = static_cast<std::int64_t>(~std::uint64_t{0} << (8 * (word - w)));
    l.d[j] = d;
    l.width[j] = w;
    l.unused[j] = 8 * (word - w);
    // A real whose k (its fraction's digits, or d) stays within the powers
    // quotient_real multiplies by.
    const bool real = word_input(desc) && desc.op != fmtop::I && d <= decoding::max_exact_power10;
    reals = real ? reals + 1 : 0;
    if (reals == 4) {
      l.reads.push_back(j - 3);
      reals = 0;
    }
    const bool f = desc.op == fmtop::F && word_output(desc) && d < real_digits;
    if (f) {
      const auto k = static_cast<std::size_t>(d);
      l.bound[j] = static_cast<float>(decimal_units[static_cast<std::size_t>(real_digits - 1 - d)]);
      l.power[j] = static_cast<std::int64_t>(decimal_units[k]);
      l.point[j] = real_digits - 1 - d;
      l.integers[j] = static_cast<std::int64_t>(integer_bytes[k]);
      l.pointbyte[j] = static_cast<std::int64_t>(point_byte[k]);
      l.spare[j] = 1 + d < w;
      l.sparesign[j] = 2 + d < w;
    }
    fixed = f ? fixed + 1 : 0;
    if (fixed == 4) {
      l.writes.push_back(j - 3);
      fixed = 0;
    }
  }
  if (!lanesrun()) {
    l.reads.clear();
    l.writes.clear();
  }
  return l;
}

[[gnu::target("avx2")]] bool readlanes(const wordlanes &lanes, std::size_t j, const char *buf,
                                       const ioitem *items) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i byte = _mm256_set1_epi64x(0xff);

  // The field words (field_word): the 8 bytes that end with each field,
  // moved up, the bytes before the field made blanks.
  __m256i x = _mm256_set_epi64x(load8(buf + lanes.from[j + 3]), load8(buf + lanes.from[j + 2]),
                                load8(buf + lanes.from[j + 1]), load8(buf + lanes.from[j]));
  const __m256i keep = four(lanes.keep, j);
  x = _mm256_sllv_epi64(x, four(lanes.shift, j));
  x = _mm256_or_si256(_mm256_and_si256(x, keep), _mm256_andnot_si256(keep, _mm256_set1_epi8(' ')));

  // The bytes '0' to '9' (digit_marks), and each field's shape by the
  // bitmap of its other bytes (word_number).
  const __m256i digit = _mm256_and_si256(_mm256_cmpgt_epi8(x, _mm256_set1_epi8('0' - 1)),
                                         _mm256_cmpgt_epi8(_mm256_set1_epi8('9' + 1), x));
  const auto others = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(digit));
  const wordshape &s0 = wordshapes[others & 0xff];
  const wordshape &s1 = wordshapes[(others >> 8) & 0xff];
  const wordshape &s2 = wordshapes[(others >> 16) & 0xff];
  const wordshape &s3 = wordshapes[others >> 24];
  const __m256i texts02 = halves(&s0.text, &s2.text); // text and compare of fields 0 and 2
  const __m256i texts13 = halves(&s1.text, &s3.text);
  const __m256i moves02 = halves(&s0.before, &s2.before); // before and after
  const __m256i moves13 = halves(&s1.before, &s3.before);
  const __m256i text = _mm256_unpacklo_epi64(texts02, texts13);
  const __m256i compare = _mm256_unpackhi_epi64(texts02, texts13);
  const __m256i before = _mm256_unpacklo_epi64(moves02, moves13);
  const __m256i after = _mm256_unpackhi_epi64(moves02, moves13);
  const __m256i usual = _mm256_set_epi64x(s3.usual, s2.usual, s1.usual, s0.usual);
  const __m256i unsigned_ =
      _mm256_cmpeq_epi64(_mm256_set_epi64x(s3.signed_, s2.signed_, s1.signed_, s0.signed_), zero);
  const __m256i sign =
      _mm256_and_si256(_mm256_srlv_epi64(x, _mm256_set_epi64x(s3.signshift, s2.signshift,
                                                              s1.signshift, s0.signshift)),
                       byte);
  const __m256i minus = _mm256_cmpeq_epi64(sign, _mm256_set1_epi64x('-'));
  const __m256i signok =
      _mm256_or_si256(_mm256_or_si256(unsigned_, minus),
                      _mm256_or_si256(_mm256_cmpeq_epi64(sign, _mm256_set1_epi64x(' ')),
                                      _mm256_cmpeq_epi64(sign, _mm256_set1_epi64x('+'))));
  const __m256i textok =
      _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_xor_si256(x, text), compare), zero);
  const __m256i ok =
      _mm256_and_si256(_mm256_and_si256(signok, textok), _mm256_cmpgt_epi64(usual, zero));
  if (_mm256_movemask_pd(_mm256_castsi256_pd(ok)) != 15) return false;
  const __m256i negative = _mm256_andnot_si256(unsigned_, minus);

  // The digit values, the point left out, as one integer (eight_digits):
  // pairs, fours, then the eight.
  __m256i v = _mm256_and_si256(_mm256_and_si256(x, _mm256_set1_epi8(0x0f)), digit);
  v = _mm256_or_si256(_mm256_and_si256(v, after),
                      _mm256_slli_epi64(_mm256_and_si256(v, before), 8));
  v = _mm256_maddubs_epi16(v, _mm256_set1_epi16(0x010a));
  v = _mm256_madd_epi16(v, _mm256_set1_epi32(0x00010064));
  v = _mm256_add_epi64(_mm256_mul_epu32(v, _mm256_set1_epi64x(10000)), _mm256_srli_epi64(v, 32));

  // quotient_real, k the fraction's digits or d without a point. For digits
  // below 10^8 the product with the inverse power rounds to the float of the
  // quotient for every k up to max_exact_power10 (the exhaustive tests try
  // each), so no field needs the division.
  auto inverse = [&](const wordshape &s, std::size_t i) {
    const std::int64_t k = s.fraction >= 0 ? s.fraction : lanes.d[j + i];
    return decoding::inverse_power10[static_cast<std::size_t>(k)];
  };
  const __m256d q =
      _mm256_mul_pd(_mm256_cvtepi32_pd(low32(v)),
                    _mm256_set_pd(inverse(s3, 3), inverse(s2, 2), inverse(s1, 1), inverse(s0, 0)));
  const __m128i bits =
      _mm_xor_si128(_mm_castps_si128(_mm256_cvtpd_ps(q)), _mm_slli_epi32(low32(negative), 31));
  store_word(items[0], static_cast<std::uint32_t>(_mm_extract_epi32(bits, 0)));
  store_word(items[1], static_cast<std::uint32_t>(_mm_extract_epi32(bits, 1)));
  store_word(items[2], static_cast<std::uint32_t>(_mm_extract_epi32(bits, 2)));
  store_word(items[3], static_cast<std::uint32_t>(_mm_extract_epi32(bits, 3)));
  return true;
}

[[gnu::target("avx2")]] unsigned writelanes(const wordlanes &lanes, std::size_t j,
                                            const ioitem *items, char *start) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi64x(1);
  const __m128i words =
      _mm_setr_epi32(static_cast<int>(load_word(items[0])), static_cast<int>(load_word(items[1])),
                     static_cast<int>(load_word(items[2])), static_cast<int>(load_word(items[3])));
  const __m256i bits = _mm256_cvtepu32_epi64(words);

  // fixed_digits: |x| below the bound, and |x| × 10^d = m × 10^d × 2^e
  // rounded half up, the ties left to editout. A zero or a subnormal drops
  // all 150 bits of m × 10^d: it shows as zero.
  const __m128 magnitude = _mm_castsi128_ps(_mm_and_si128(words, _mm_set1_epi32(0x7fffffff)));
  const __m128 below = _mm_cmplt_ps(magnitude, _mm_loadu_ps(lanes.bound.data() + j));
  const __m256i m = _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x(0x7fffff)),
                                    _mm256_set1_epi64x(0x800000));
  const __m256i t = _mm256_mul_epu32(m, four(lanes.power, j));
  const __m256i e =
      _mm256_sub_epi64(_mm256_and_si256(_mm256_srli_epi64(bits, 23), _mm256_set1_epi64x(0xff)),
                       _mm256_set1_epi64x(150));
  const __m256i drop = _mm256_sub_epi64(zero, e);
  const __m256i half = _mm256_sllv_epi64(one, _mm256_sub_epi64(drop, one));
  const __m256i up = _mm256_cmpgt_epi64(zero, e); // bits below the point are rounded away
  const __m256i tie = _mm256_and_si256(
      up, _mm256_cmpeq_epi64(
              _mm256_and_si256(t, _mm256_sub_epi64(_mm256_add_epi64(half, half), one)), half));
  const __m256i shown = _mm256_blendv_epi8(_mm256_sllv_epi64(t, e),
                                           _mm256_srlv_epi64(_mm256_add_epi64(t, half), drop), up);
  const __m256i taken = _mm256_andnot_si256(tie, _mm256_cvtepi32_epi64(_mm_castps_si128(below)));
  const unsigned left = ~static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(taken))) & 15;
  const __m256i negative = _mm256_andnot_si256(
      _mm256_cmpeq_epi64(shown, zero), _mm256_cmpgt_epi64(zero, _mm256_slli_epi64(bits, 32)));
  const __m256i signs = _mm256_and_si256(negative, one);

  // fixed_chars: the 8 digits (spread_digits) by tens of thousands in the
  // two 32-bit halves of each lane, hundreds in 16-bit quarters, tens in bytes.
  const __m256i high =
      _mm256_srli_epi64(_mm256_mul_epu32(shown, _mm256_set1_epi64x(109951163)), 40);
  __m256i y = _mm256_or_si256(
      high, _mm256_slli_epi64(
                _mm256_sub_epi64(shown, _mm256_mul_epu32(high, _mm256_set1_epi64x(10000))), 32));
  const __m256i hundreds =
      _mm256_and_si256(_mm256_srli_epi32(_mm256_mullo_epi32(y, _mm256_set1_epi32(10486)), 20),
                       _mm256_set1_epi32(0x7f));
  y = _mm256_or_si256(
      hundreds, _mm256_slli_epi32(
                    _mm256_sub_epi32(y, _mm256_mullo_epi32(hundreds, _mm256_set1_epi32(100))), 16));
  const __m256i tens = _mm256_and_si256(
      _mm256_srli_epi16(_mm256_mullo_epi16(y, _mm256_set1_epi16(103)), 10), _mm256_set1_epi16(0xf));
  const __m256i digits = _mm256_or_si256(
      tens,
      _mm256_slli_epi16(_mm256_sub_epi16(y, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10))), 8));

  // The column of the first digit shown, 8 less the digits of shown (at most
  // 7 below the bound), or of the point for a value below 1, or of the 0
  // before it when a column is to spare.
  __m256i first = _mm256_set1_epi64x(word - 1);
  for (std::int64_t power = 1; power <= 1'000'000; power *= 10) {
    first = _mm256_add_epi64(first, _mm256_cmpgt_epi64(shown, _mm256_set1_epi64x(power - 1)));
  }
  const __m256i point = four(lanes.point, j);
  first = _mm256_blendv_epi8(first, point, _mm256_cmpgt_epi64(first, point));
  const __m256i spare =
      _mm256_blendv_epi8(four(lanes.spare, j), four(lanes.sparesign, j), negative);
  first = _mm256_sub_epi64(first, _mm256_and_si256(_mm256_cmpeq_epi64(first, point), spare));
  const __m256i text = _mm256_add_epi64(digits, _mm256_set1_epi8('0'));
  const __m256i integers = four(lanes.integers, j);
  const __m256i number =
      _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi64(_mm256_and_si256(text, integers), 8),
                                      four(lanes.pointbyte, j)),
                      _mm256_andnot_si256(integers, text));

  // field_chars: blanks before the first column, the sign (or a blank) just
  // before it, or asterisks when the field is too narrow; the w columns in
  // the word's first bytes.
  const __m256i stars =
      _mm256_cmpgt_epi64(_mm256_add_epi64(_mm256_sub_epi64(_mm256_set1_epi64x(word), first), signs),
                         four(lanes.width, j));
  const __m256i bytes = _mm256_slli_epi64(first, 3);
  const __m256i blanks = _mm256_sub_epi64(_mm256_sllv_epi64(one, bytes), one);
  const __m256i mark = _mm256_and_si256(negative, _mm256_set1_epi64x('-' ^ ' '));
  const __m256i pad =
      _mm256_xor_si256(_mm256_set1_epi8(' '), _mm256_srli_epi64(_mm256_sllv_epi64(mark, bytes), 8));
  const __m256i field =
      _mm256_or_si256(_mm256_andnot_si256(blanks, number), _mm256_and_si256(pad, blanks));
  const __m256i chars = _mm256_srlv_epi64(_mm256_blendv_epi8(field, _mm256_set1_epi8('*'), stars),
                                          four(lanes.unused, j));
  for (int i = 0; i < 4; ++i) {
    const std::int64_t c = lane(chars, i);
    std::memcpy(start + lanes.at[j + static_cast<std::size_t>(i)], &c, sizeof c);
  }
  return left;
}

} // namespace recordio
