// Output editing: a value's characters, right-justified in its field of the record.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "recordio/internal/decimal_digits.h"
#include "recordio/internal/edit.h"
#include "recordio/internal/edit_defaults.h"
#include "recordio/internal/item_word.h"
#include "recordio/iocodes.h"

namespace recordio {

namespace {

// A field too narrow for its value.
void put_asterisks(record &rec, std::int64_t w) {
  if (w > 0) std::fill_n(record_claim(rec, w), w, '*');
}

// Without a branch: values of either sign come in any order.
char sign_char(bool negative, bool plus) {
  return static_cast<char>(negative * '-' | (!negative & plus) * '+');
}

// Starts a field of w columns for a value of len characters, sign included:
// w = 0 takes exactly len; a value too wide gives asterisks and nullptr; else
// the field is claimed, the blanks that right-justify the value and its sign
// are written, and the place of the rest of the value is returned.
char *field_start(record &rec, std::int64_t w, std::int64_t len, char sign) {
  if (w == 0) {
    w = len;
  } else if (len > w) {
    put_asterisks(rec, w);
    return nullptr;
  }
  char *out = std::fill_n(record_claim(rec, w), w - len, ' ');
  if (sign != '\0') *out++ = sign;
  return out;
}

// ---- Short fields ----------------------------------------------------------

// Fields up to this wide are blanked whole by a few stores (put_blanks_short)
// before their characters are stored from the right.
constexpr std::int64_t short_width = 32;

constexpr auto blank_line = [] {
  std::array<char, short_width> t{};
  t.fill(' ');
  return t;
}();

// n from 1 to short_width blanks: two overlapping moves of 16, 8 or 4 bytes,
// or for n below 4 a blank in the first, the middle and the last column,
// which fall on one another where n is 1 or 2.
void put_blanks_short(char *to, std::int64_t n) {
  const char *from = blank_line.data();
  if (n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from, 4);
  } else {
    to[0] = ' ';
    to[n / 2] = ' ';
    to[n - 1] = ' ';
  }
}

// "00" to "99": decimal digits two at a time.
constexpr auto digit_pairs = [] {
  std::array<char, 200> t{};
  for (std::size_t j = 0; j < 100; ++j) {
    t[2 * j] = static_cast<char>('0' + j / 10);
    t[2 * j + 1] = static_cast<char>('0' + j % 10);
  }
  return t;
}();

// The last `count` decimal digits of v (leading zeros included) stored
// backwards from end; v keeps the digits before them. Returns the first.
char *put_low_digits(char *end, std::uint64_t &v, std::int64_t count) {
  for (; count >= 2; count -= 2) {
    end -= 2;
    std::memcpy(end, &digit_pairs[2 * (v % 100)], 2);
    v /= 100;
  }
  if (count == 1) {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return end;
}

// Every decimal digit of v, none for 0, stored backwards from end.
char *put_all_digits(char *end, std::uint64_t v) {
  for (; v >= 100; v /= 100) {
    end -= 2;
    std::memcpy(end, &digit_pairs[2 * (v % 100)], 2);
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, &digit_pairs[2 * v], 2);
  } else if (v > 0) {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// The number of decimal digits of v, 0 for 0.
int count_decimal(std::uint64_t v) {
  int n = 0;
  while (n <= max_rounded_digits && v >= decimal_units[static_cast<std::size_t>(n)]) ++n;
  return n;
}

// ---- Fields of one word ----------------------------------------------------

// A field of up to 8 columns composed in a 64-bit word, column j in byte j,
// which is the j-th in memory on a little-endian machine.
constexpr int word_width = 8;
static_assert(std::endian::native == std::endian::little, "words are stored low byte first");

constexpr std::uint64_t byte_each(char c) {
  return 0x0101010101010101u * static_cast<unsigned char>(c);
}

// The 8 decimal digits of v < 10^8, leading zeros included, one to a byte in
// text order, as values 0 to 9: v / 10^4 and v % 10^4 in two 32-bit lanes,
// each split by 100 into 16-bit lanes and those by 10 into bytes, every
// quotient by a multiplication and a shift that is exact in its range
// (y × 10486 >> 20 for y < 10^4, y × 103 >> 10 for y < 100) and never
// reaches into the next lane.
constexpr std::uint64_t spread_digits(std::uint32_t v) {
  std::uint64_t y = std::uint64_t{v} << 32;
  if (v >= 10000) { // most fields' values stay below, one split shorter
    std::uint64_t high = (std::uint64_t{v} * 109951163) >> 40; // v / 10^4 for v < 10^8
    y = high | (v - high * 10000) << 32;
  }
  std::uint64_t hundreds = ((y * 10486) >> 20) & 0x0000007f0000007fu;
  y = hundreds | (y - hundreds * 100) << 16;
  std::uint64_t tens = ((y * 103) >> 10) & 0x000f000f000f000fu;
  return tens | (y - tens * 10) << 8;
}

// Stores the first w (1 to 8) bytes of the word, in text order, straight
// from the register: two overlapping stores of 4 bytes, or single bytes.
void put_word(record &rec, std::uint64_t chars, std::int64_t w) {
  char *to = record_claim(rec, w);
  if (w >= 4) {
    auto first = static_cast<std::uint32_t>(chars);
    auto last = static_cast<std::uint32_t>(chars >> (8 * (w - 4)));
    std::memcpy(to, &first, 4);
    std::memcpy(to + w - 4, &last, 4);
  } else {
    for (std::int64_t j = 0; j < w; ++j) to[j] = static_cast<char>(chars >> (8 * j));
  }
}

// The characters of a number in the last 8 columns of a word, from column
// `first` (0 to 7) on, right-justified in w = 1 to 8 columns after the sign
// (none for '\0'), or w asterisks when they do not fit: the field's w
// characters in the first w bytes of the word, the others zero.
std::uint64_t field_chars(std::uint64_t number, std::int64_t first, char sign, std::int64_t w) {
  const std::int64_t signs = sign != '\0';
  const std::int64_t unused = 8 * (word_width - w);
  if (word_width - first + signs > w) return byte_each('*') >> unused;
  // Blanks before the first column, the sign (or a blank) just before it.
  std::uint64_t before = (std::uint64_t{1} << (8 * first)) - 1;
  std::uint64_t mark =
      (static_cast<unsigned char>(sign) ^ std::uint64_t{' '}) & static_cast<std::uint64_t>(-signs);
  std::uint64_t pad = byte_each(' ') ^ ((mark << (8 * first)) >> 8);
  return ((number & ~before) | (pad & before)) >> unused;
}

// ---- I, B, O, Z ----------------------------------------------------------

// The digits of v in base 2, 8 or 16, stored backwards from end; returns their count.
int spell_bits(std::uint32_t v, int base, char *end) {
  char *p = end;
  int bits = base == 2 ? 1 : base == 8 ? 3 : 4;
  std::uint32_t mask = static_cast<std::uint32_t>(base) - 1;
  for (; v != 0; v >>= bits) *--p = "0123456789abcdef"[v & mask];
  return static_cast<int>(end - p);
}

// I of w = 1 to 8 columns and m = 0 to 8 for a magnitude below 10^8 and not
// 0 under m = 0, as a word (field_chars): the digits from the first, or
// from the first of m.
std::uint64_t integer_chars(std::uint32_t magnitude, char sign, std::int64_t w, std::int64_t m) {
  const std::uint64_t digits = spread_digits(magnitude);
  std::int64_t first = std::min<std::int64_t>(std::countr_zero(digits) / 8, word_width - m);
  return field_chars(digits + byte_each('0'), first, sign, w);
}

// w = 0 is the smallest width; B, O and Z write the bit pattern, never a sign.
void write_integer(record &rec, std::uint32_t bits, int base, std::int64_t w, std::int64_t m,
                   bool plus) {
  bool negative = base == 10 && static_cast<std::int32_t>(bits) < 0;
  std::uint32_t magnitude = negative ? 0u - bits : bits;
  if (magnitude == 0 && m == 0) {
    record_put_blanks(rec, w == 0 ? 1 : w);
    return;
  }
  char sign = sign_char(negative, plus && base == 10);
  if (base == 10 && w >= 1 && w <= word_width && magnitude < decimal_units[word_width] &&
      m <= word_width) {
    put_word(rec, integer_chars(magnitude, sign, w, m), w);
    return;
  }
  if (base == 10) {
    // Decimal fields are laid out in place, from the right.
    int nd = count_decimal(magnitude);
    std::int64_t len = (sign != '\0') + std::max<std::int64_t>(nd, m);
    if (w == 0) {
      w = len;
    } else if (len > w) {
      put_asterisks(rec, w);
      return;
    }
    char *field = record_claim(rec, w);
    if (w <= short_width) {
      put_blanks_short(field, w);
    } else {
      std::fill_n(field, w - len, ' ');
    }
    char *p = put_all_digits(field + w, magnitude);
    for (std::int64_t j = nd; j < m; ++j) *--p = '0';
    if (sign != '\0') *--p = sign;
    return;
  }
  char digits[32];
  int nd = spell_bits(magnitude, base, digits + 32);
  std::int64_t len = std::max<std::int64_t>(nd, m);
  char *out = field_start(rec, w, len, sign);
  if (out == nullptr) return;
  out = std::fill_n(out, m - nd, '0');
  std::copy_n(digits + 32 - nd, nd, out);
}

// ---- Reals ---------------------------------------------------------------

// The layout of a finite real's field: [sign][0]digits.digits[exponent].
// Significand positions count from 1; positions before the first digit and
// after the last that counts are zeros.
struct realfield {
  decimal dec{};
  char sign = '\0';
  bool zero_before = false; // the optional 0 before the point
  std::int64_t lead = 0;    // positions before the point; when <= 0 the fraction starts with -lead zeros
  std::int64_t fraction = 0;
  char letter = '\0';       // exponent letter; none for F
  bool bare = false;        // a three-digit exponent written as a sign and digits, without the letter
  std::int64_t expo = 0;
  std::int64_t edigits = 0; // e: exponent digits
  std::int64_t len = 0;     // characters, without the blanks that right-justify them
  bool fits = true;         // false: no width holds the layout (asterisks)
};

// The rounding position for decimal_round: every n beyond 8 acts as 8.
int rounding_digits(std::int64_t n) {
  return static_cast<int>(std::clamp<std::int64_t>(n, -1, real_digits));
}

// Significand positions first .. first + count - 1 of the digits' text.
char *put_digits(char *out, const char (&text)[real_digits], std::int64_t first, std::int64_t count) {
  for (std::int64_t p = first; p < first + count; ++p) {
    *out++ = p >= 1 && p <= real_digits ? text[p - 1] : '0';
  }
  return out;
}

// F: w = 0 is the smallest width, without the 0 before the point.
realfield fixed_layout(float x, std::int64_t w, std::int64_t d, std::int64_t k, bool plus) {
  realfield f;
  f.dec = decimal_digits(x);
  decimal_round(f.dec, rounding_digits(f.dec.exponent + k + d));
  bool zero = f.dec.digits == 0; // also a value too small for the field
  f.sign = sign_char(std::signbit(x) && !zero, plus);
  f.lead = zero ? 0 : f.dec.exponent + k;
  f.fraction = d;
  f.len = (f.sign != '\0') + std::max<std::int64_t>(f.lead, 0) + 1 + d;
  // With d = 0 a zero is "0." even in the smallest width.
  f.zero_before = f.lead <= 0 && (w == 0 ? d == 0 : f.len < w);
  f.len += f.zero_before;
  return f;
}

enum class expform { E, ES, EN };

// E, D, Q with the scale factor k; ES and EN ignore k.
realfield exponent_layout(float x, expform form, std::int64_t w, std::int64_t d, std::int64_t k,
                          std::int64_t e, char letter, bool plus) {
  realfield f;
  f.dec = decimal_digits(x);
  bool zero = f.dec.digits == 0;
  auto engineering_lead = [&f, zero] {
    return zero ? 1 : ((f.dec.exponent - 1) % 3 + 3) % 3 + 1;
  };
  switch (form) {
  case expform::E:
    // k digits before the point when k > 0, else -k zeros after it.
    if (k <= -d || k >= d + 2) {
      f.fits = false;
      return f;
    }
    f.lead = k;
    f.fraction = k > 0 ? d - k + 1 : d;
    break;
  case expform::ES:
    f.lead = 1;
    f.fraction = d;
    break;
  case expform::EN:
    f.lead = engineering_lead();
    f.fraction = d;
    break;
  }
  decimal_round(f.dec, rounding_digits(f.lead + f.fraction));
  // A carry that crosses a power of a thousand moves the engineering point.
  if (form == expform::EN) f.lead = engineering_lead();

  f.sign = sign_char(std::signbit(x) && !zero, plus);
  f.letter = letter;
  f.edigits = e;
  f.expo = zero ? 0 : f.dec.exponent - f.lead;
  int ed = count_decimal(static_cast<std::uint64_t>(f.expo < 0 ? -f.expo : f.expo));
  std::int64_t ewidth = e + 2;
  if (e == 2 && ed == 3) {
    f.bare = true;
  } else if (ed > e) {
    f.fits = false;
    return f;
  }
  f.len = (f.sign != '\0') + std::max<std::int64_t>(f.lead, 0) + 1 + f.fraction + ewidth;
  f.zero_before = f.lead <= 0 && f.len < w;
  f.len += f.zero_before;
  return f;
}

// Writes a layout after its sign; returns the end of what it wrote.
char *put_real_body(char *out, const realfield &f) {
  char text[real_digits];
  std::uint32_t digits = f.dec.digits;
  for (int j = real_digits - 1; j >= 0; --j, digits /= 10) text[j] = static_cast<char>('0' + digits % 10);
  if (f.zero_before) *out++ = '0';
  out = put_digits(out, text, 1, f.lead);
  *out++ = '.';
  out = put_digits(out, text, f.lead + 1, f.fraction);
  if (f.letter == '\0') return out;
  if (!f.bare) *out++ = f.letter;
  *out++ = f.expo < 0 ? '-' : '+';
  std::int64_t magnitude = f.expo < 0 ? -f.expo : f.expo;
  int ed = count_decimal(static_cast<std::uint64_t>(magnitude));
  out = std::fill_n(out, (f.bare ? 3 : f.edigits) - ed, '0');
  for (int j = ed - 1; j >= 0; --j, magnitude /= 10) out[j] = static_cast<char>('0' + magnitude % 10);
  return out + ed;
}

// Asterisks when the layout is too wide; w = 0 (F0.d) takes the layout's width.
void put_real(record &rec, const realfield &f, std::int64_t w) {
  if (!f.fits) {
    put_asterisks(rec, w);
    return;
  }
  if (char *out = field_start(rec, w, f.len, f.sign)) put_real_body(out, f);
}

// F in w = 1 to 8 columns for shown < 10^8 and d < 8, composed in one word
// without a branch on the digits: the layout of write_fixed_short, placed in
// the last 8 columns of the number and shifted into the field (field_chars).
[[gnu::always_inline]] inline std::uint64_t fixed_chars(std::uint32_t shown, char sign,
                                                        std::int64_t w, std::int64_t d) {
  std::uint64_t digits = spread_digits(shown);
  std::int64_t point = word_width - 1 - d;
  // The column of the first digit shown, or of the point for a value below
  // 1, or of the 0 before it when a column is to spare.
  std::int64_t first = std::min<std::int64_t>(std::countr_zero(digits) / 8 - 1, point);
  first -= first == point && (sign != '\0') + 1 + d < w;
  std::uint64_t text = digits + byte_each('0');
  auto at = static_cast<std::size_t>(d);
  std::uint64_t number =
      (text & integer_bytes[at]) >> 8 | point_byte[at] | (text & ~integer_bytes[at]);
  return field_chars(number, first, sign, w);
}

// F of w = 1 to 8 columns without a scale factor as a word (field_chars),
// when its digits come from the float's bits (fixed_digits).
[[gnu::always_inline]] inline bool fixed_word(float x, const fmtitem &desc, bool plus,
                                              std::uint64_t &chars) {
  const int d = desc.d == absent ? 0 : desc.d;
  std::uint64_t shown = 0;
  if (!fixed_digits(x, d, shown)) return false;
  const char sign = sign_char(std::signbit(x) && shown != 0, plus);
  chars = fixed_chars(static_cast<std::uint32_t>(shown), sign, desc.w, d);
  return true;
}

// F in at most short_width columns (or F0.d that narrow) whose shown digits
// fit one integer (rounded_digits): the characters of fixed_layout and
// put_real, spelled from that integer, |value| × 10^(k + d) rounded. False,
// with nothing written, for any other field.
bool write_fixed_short(record &rec, float x, std::int64_t w, std::int64_t d, std::int64_t k,
                       bool plus) {
  if (w > short_width) return false;
  std::uint64_t shown = 0;
  if (k != 0 || !fixed_digits(x, static_cast<int>(d), shown)) {
    if (x != 0.0f) {
      scaledreal sc = decimal_scale(x);
      std::int64_t n = sc.exponent + k + d;
      if (n > max_rounded_digits) return false;
      shown = rounded_digits(sc, static_cast<int>(std::max<std::int64_t>(n, -1)));
    }
  }
  char sign = sign_char(std::signbit(x) && shown != 0, plus);
  if (w >= 1 && w <= word_width) {
    if (d >= word_width || shown >= decimal_units[word_width]) {
      put_asterisks(rec, w);
    } else {
      put_word(rec, fixed_chars(static_cast<std::uint32_t>(shown), sign, w, d), w);
    }
    return true;
  }
  // The digits of shown / 10^d, none for a value below 1.
  std::int64_t lead = std::max<std::int64_t>(count_decimal(shown) - d, 0);
  std::int64_t len = (sign != '\0') + lead + 1 + d;
  // No digit before the point: the 0 when a column is to spare (always "0." for d = 0).
  bool zero_before = lead == 0 && (w == 0 ? d == 0 : len < w);
  len += zero_before;
  if (w == 0) {
    if (len > short_width) return false;
    w = len;
  } else if (len > w) {
    put_asterisks(rec, w);
    return true;
  }
  char *field = record_claim(rec, w);
  put_blanks_short(field, w);
  char *p = put_low_digits(field + w, shown, d);
  *--p = '.';
  p = put_all_digits(p, shown);
  if (zero_before) *--p = '0';
  if (sign != '\0') *--p = sign;
  return true;
}

// E and D without a scale factor in at most short_width columns, d from 1
// to max_rounded_digits: the characters of exponent_layout and put_real,
// spelled from the d digits rounded as one integer. A float's exponent has
// at most two digits, so the three-digit form never arises. False, with
// nothing written, for any other field.
bool write_exponent_short(record &rec, float x, std::int64_t w, std::int64_t d, std::int64_t e,
                          char letter, bool plus) {
  if (w > short_width || d < 1 || d > max_rounded_digits) return false;
  std::uint64_t shown = 0;
  std::int64_t expo = 0;
  if (x != 0.0f) {
    scaledreal sc = decimal_scale(x);
    shown = rounded_digits(sc, static_cast<int>(d));
    expo = sc.exponent;
    if (shown == decimal_units[static_cast<std::size_t>(d)]) { // the carry left the first digit
      shown /= 10;
      ++expo;
    }
  }
  std::uint64_t magnitude = static_cast<std::uint64_t>(expo < 0 ? -expo : expo);
  char sign = sign_char(std::signbit(x) && shown != 0, plus);
  std::int64_t len = (sign != '\0') + 1 + d + 2 + e;
  bool zero_before = len < w;
  len += zero_before;
  if (len > w || count_decimal(magnitude) > e) {
    put_asterisks(rec, w);
    return true;
  }
  char *field = record_claim(rec, w);
  put_blanks_short(field, w);
  char *p = put_low_digits(field + w, magnitude, e);
  *--p = expo < 0 ? '-' : '+';
  *--p = letter;
  p = put_low_digits(p, shown, d);
  *--p = '.';
  if (zero_before) *--p = '0';
  if (sign != '\0') *--p = sign;
  return true;
}

// NaN and infinity under every real descriptor.
void put_special(record &rec, float x, std::int64_t w, bool plus) {
  char sign = sign_char(std::signbit(x), plus);
  std::int64_t len = 3 + (sign != '\0');
  if (char *out = field_start(rec, w, len, sign)) std::copy_n(std::isnan(x) ? "NaN" : "INF", 3, out);
}

// G: F editing in w - (e + 2) columns and e + 2 blanks when the value
// rounded to d digits lies in [0.1, 10^d) (a zero keeps d fraction digits),
// else E editing. The scale factor only applies to the E form. With d = 0
// the rounding looks at the first digit, as E editing's does: 5 to 9 makes
// it 1 and raises the exponent, so 0.05 <= |x| < 0.5 is written by F.
void write_general(record &rec, const fmtitem &desc, float x, const editmodes &modes) {
  realnumbers num = real_numbers(desc);
  char letter = desc.dexp ? 'D' : 'E';
  std::int64_t fraction = num.d;
  bool fixed = x == 0.0f;
  if (!fixed) {
    decimal dec = decimal_digits(x);
    decimal_round(dec, rounding_digits(num.d));
    fixed = dec.exponent >= 0 && dec.exponent <= num.d;
    fraction = num.d - dec.exponent;
  }
  if (!fixed) {
    put_real(rec,
             exponent_layout(x, expform::E, num.w, num.d, modes.scale, num.e, letter, modes.plus),
             num.w);
    return;
  }
  std::int64_t blanks = std::int64_t{num.e} + 2;
  std::int64_t fw = num.w - blanks;
  realfield f = fixed_layout(x, fw, fraction, 0, modes.plus);
  // A value too wide for w - (e + 2) columns gets asterisks in all w.
  if (fw <= 0 || f.len > fw) {
    put_asterisks(rec, num.w);
    return;
  }
  char *out = std::fill_n(record_claim(rec, num.w), fw - f.len, ' ');
  if (f.sign != '\0') *out++ = f.sign;
  std::fill_n(put_real_body(out, f), blanks, ' ');
}

// With shortcuts, common fields take a direct path that writes the same characters.
int write_real(record &rec, const fmtitem &desc, const ioitem &it, bool shortcuts) {
  if (!is_word(it)) return err_type_mismatch;
  if ((desc.op == fmtop::ES || desc.op == fmtop::EN) && it.kind == itemkind::integer) {
    return err_type_mismatch;
  }
  auto x = std::bit_cast<float>(load_word(it));
  const editmodes &modes = rec.modes;
  realnumbers num = real_numbers(desc);
  if (!std::isfinite(x)) {
    put_special(rec, x, num.w, modes.plus);
    return io_ok;
  }
  char letter = desc.dexp ? 'D' : 'E';
  realfield f;
  switch (desc.op) {
  case fmtop::F:
    if (shortcuts && write_fixed_short(rec, x, num.w, num.d, modes.scale, modes.plus)) return io_ok;
    f = fixed_layout(x, num.w, num.d, modes.scale, modes.plus);
    break;
  case fmtop::D: letter = 'D'; [[fallthrough]];
  case fmtop::E:
    if (shortcuts && modes.scale == 0 &&
        write_exponent_short(rec, x, num.w, num.d, num.e, letter, modes.plus)) {
      return io_ok;
    }
    f = exponent_layout(x, expform::E, num.w, num.d, modes.scale, num.e, letter, modes.plus);
    break;
  case fmtop::Qreal: f = exponent_layout(x, expform::E, num.w, num.d, modes.scale, num.e, 'Q', modes.plus); break;
  case fmtop::ES: f = exponent_layout(x, expform::ES, num.w, num.d, 0, num.e, letter, modes.plus); break;
  case fmtop::EN: f = exponent_layout(x, expform::EN, num.w, num.d, 0, num.e, letter, modes.plus); break;
  case fmtop::G: write_general(rec, desc, x, modes); return io_ok;
  default: return io_ok;
  }
  put_real(rec, f, num.w);
  return io_ok;
}

// F of at most 8 columns on a word, without a scale factor, whose digits
// come from the float's bits (fixed_digits): straight to fixed_word,
// without write_real's checks for the other descriptors or its frame for the
// full layout. Any other F goes to write_real.
int write_fixed(record &rec, const fmtitem &desc, const ioitem &it) {
  if (is_word(it) && desc.w >= 1 && desc.w <= word_width && rec.modes.scale == 0) {
    std::uint64_t chars = 0;
    if (fixed_word(std::bit_cast<float>(load_word(it)), desc, rec.modes.plus, chars)) {
      put_word(rec, chars, desc.w);
      return io_ok;
    }
  }
  return write_real(rec, desc, it, true);
}

// ---- A, L ----------------------------------------------------------------

// A: the first w characters of a longer item, or the item after w - n blanks.
void write_chars(record &rec, const fmtitem &desc, const ioitem &it) {
  std::int64_t n = it.len;
  std::int64_t w = character_width(desc, n);
  std::int64_t blanks = std::max<std::int64_t>(w - n, 0);
  std::int64_t shown = std::clamp<std::int64_t>(w, 0, n);
  if (blanks + shown == 0) return;
  char *out = std::fill_n(record_claim(rec, blanks + shown), blanks, ' ');
  std::copy_n(static_cast<const char *>(it.addr), shown, out);
}

// L: T when any of the item's 4 bytes is not zero.
int write_logical(record &rec, const fmtitem &desc, const ioitem &it) {
  if (!is_word(it)) return err_type_mismatch;
  std::int64_t w = desc.w == absent ? default_logical_width : desc.w;
  if (w < 1) return io_ok;
  char *out = std::fill_n(record_claim(rec, w), w - 1, ' ');
  *out = load_word(it) != 0 ? 'T' : 'F';
  return io_ok;
}

int write_word_integer(record &rec, const fmtitem &desc, const ioitem &it, int base) {
  if (!is_word(it)) return err_type_mismatch;
  write_integer(rec, load_word(it), base, integer_width(desc), integer_digits(desc), rec.modes.plus);
  return io_ok;
}

int edit_output(record &rec, const fmtitem &desc, const ioitem &it, bool shortcuts) {
  switch (desc.op) {
  case fmtop::I: return write_word_integer(rec, desc, it, 10);
  case fmtop::B: return write_word_integer(rec, desc, it, 2);
  case fmtop::O: return write_word_integer(rec, desc, it, 8);
  case fmtop::Z: return write_word_integer(rec, desc, it, 16);
  case fmtop::F: return shortcuts ? write_fixed(rec, desc, it) : write_real(rec, desc, it, false);
  case fmtop::E:
  case fmtop::D:
  case fmtop::ES:
  case fmtop::EN:
  case fmtop::Qreal: return write_real(rec, desc, it, shortcuts);
  case fmtop::G:
    if (it.kind == itemkind::integer) {
      write_integer(rec, load_word(it), 10, integer_width(desc), 1, rec.modes.plus);
      return io_ok;
    }
    if (it.kind == itemkind::character) {
      write_chars(rec, desc, it);
      return io_ok;
    }
    return write_real(rec, desc, it, shortcuts);
  case fmtop::L: return write_logical(rec, desc, it);
  case fmtop::A: write_chars(rec, desc, it); return io_ok;
  default: return io_ok; // bare Q writes nothing; control items are the scan's
  }
}

} // namespace

// F, most fields of a run, without the dispatch's call.
int editout(record &rec, const fmtitem &desc, const ioitem &it) {
  if (desc.op == fmtop::F) return write_fixed(rec, desc, it);
  return edit_output(rec, desc, it, true);
}

int editout_full(record &rec, const fmtitem &desc, const ioitem &it) {
  return edit_output(rec, desc, it, false);
}

bool word_output(const fmtitem &desc) {
  return (desc.op == fmtop::I || desc.op == fmtop::F) && desc.w >= 1 && desc.w <= word_width;
}

bool editout_words(record &rec, std::span<const wordfield> fields, const wordlanes &lanes,
                   std::span<const ioitem> items) {
  const wordfield &last = fields.back();
  const std::int64_t width = last.at + last.desc.w;
  if (rec.pos != 0 || rec.len != 0) return false;
  if (static_cast<std::int64_t>(rec.buf.size()) < width + word_width) return false;
  if (!std::all_of(items.begin(), items.end(), [](const ioitem &it) { return is_word(it); })) {
    return false;
  }
  const bool plus = rec.modes.plus;
  const bool scaled = rec.modes.scale != 0;
  char *start = record_claim(rec, width);
  // Fields the word forms do not take, written by editout once the words
  // around them are stored.
  auto byrules = [&](std::size_t j) {
    rec.pos = fields[j].at;
    editout(rec, fields[j].desc, items[j]);
  };
  // The runs of four F fields at once, in the modes a statement starts with.
  auto run = !plus && !scaled ? lanes.writes.begin() : lanes.writes.end();
  for (std::size_t j = 0; j < fields.size(); ++j) {
    if (run != lanes.writes.end() && *run == j) {
      ++run;
      for (unsigned left = writelanes(lanes, j, &items[j], start); left != 0; left &= left - 1) {
        byrules(j + static_cast<std::size_t>(std::countr_zero(left)));
      }
      j += 3;
      continue;
    }
    const fmtitem &desc = fields[j].desc;
    const ioitem &it = items[j];
    const std::uint32_t bits = load_word(it);
    std::uint64_t chars = 0;
    bool word = false;
    if (desc.op == fmtop::F) {
      word = !scaled && fixed_word(std::bit_cast<float>(bits), desc, plus, chars);
    } else {
      // write_integer's.
      const bool negative = static_cast<std::int32_t>(bits) < 0;
      const std::uint32_t magnitude = negative ? 0u - bits : bits;
      const int m = integer_digits(desc);
      word = magnitude < decimal_units[word_width] && m <= word_width && (magnitude != 0 || m != 0);
      if (word) chars = integer_chars(magnitude, sign_char(negative, plus), desc.w, m);
    }
    if (word) {
      // The bytes after the field are the next field's, stored after it, or
      // beyond the record.
      std::memcpy(start + fields[j].at, &chars, sizeof chars);
    } else {
      byrules(j);
    }
  }
  rec.pos = width;
  return true;
}

} // namespace recordio
