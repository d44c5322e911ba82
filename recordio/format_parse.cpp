// Parsing a format text into its items.
#include <atomic>
#include <climits>
#include <cstdint>

#include "recordio/format_parse.h"
#include "recordio/iocodes.h"

namespace recordio {

namespace {

constexpr int text_end = -1;

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Reads the text outside strings: blanks are skipped wherever they stand
// (also between digits) and letters come back in upper case. A tab is not a
// blank.
struct cursor {
  const char *text;
  int length;
  int pos;

  int peek() {
    while (pos < length && text[pos] == ' ') ++pos;
    if (pos == length) return text_end;
    int c = static_cast<unsigned char>(text[pos]);
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
  }
  void take() { ++pos; }
  bool take_if(int c) {
    if (peek() != c) return false;
    take();
    return true;
  }
};

// A part that must follow is missing: either the text ran out with a
// parenthesis still open, or something else stands there.
int missing(cursor &in) { return in.peek() == text_end ? err_unmatched_parens : err_format; }

// Digits; the first one is known to be there. More than INT_MAX is malformed.
int read_digits(cursor &in, int &value) {
  std::int64_t v = 0;
  for (int c = in.peek(); is_digit(c); c = in.peek()) {
    v = v * 10 + (c - '0');
    if (v > INT_MAX) return err_format;
    in.take();
  }
  value = static_cast<int>(v);
  return 0;
}

int required_number(cursor &in, int &value) {
  if (!is_digit(in.peek())) return missing(in);
  return read_digits(in, value);
}

// A width that may be left out. A sign here would make it negative, which
// no width may be.
int optional_width(cursor &in, int &value) {
  int c = in.peek();
  if (c == '+' || c == '-') return err_format;
  value = absent;
  return is_digit(c) ? read_digits(in, value) : 0;
}

// The number written before an item: a repeat count, a scale factor, the
// columns of X or the length of a Hollerith string.
struct count {
  bool given = false;
  int value = 1;
};

int read_count(cursor &in, count &n) {
  int c = in.peek();
  int sign = 1;
  if (c == '+' || c == '-') {
    sign = c == '-' ? -1 : 1;
    in.take();
    if (!is_digit(in.peek())) return missing(in);
  }
  if (!is_digit(in.peek())) return 0;
  n.given = true;
  int rc = read_digits(in, n.value);
  n.value *= sign;
  return rc;
}

// I, B, O, Z: [w[.m]]; the point needs its number.
int parse_wm(cursor &in, fmtitem &it) {
  if (int rc = optional_width(in, it.w)) return rc;
  if (it.w != absent && in.take_if('.')) return required_number(in, it.d);
  return 0;
}

// F, E, D, G, Q: w.d together or not at all.
int parse_wd(cursor &in, fmtitem &it) {
  if (int rc = optional_width(in, it.w)) return rc;
  if (it.w == absent) return 0;
  if (!in.take_if('.')) return missing(in);
  return required_number(in, it.d);
}

// After w.d: Ee, or Dk where the exponent letter may be D; e is at least 1.
int parse_exponent(cursor &in, fmtitem &it, bool dk) {
  if (it.w == absent) return 0;
  int c = in.peek();
  if (c != 'E' && !(dk && c == 'D')) return 0;
  in.take();
  it.dexp = c == 'D';
  if (int rc = required_number(in, it.e)) return rc;
  return it.e == 0 ? err_format : 0;
}

// E, ES, EN, G and Qw.d: a zero width takes the defaults, as no w.d does.
int parse_e_like(cursor &in, fmtitem &it, bool exponent) {
  if (int rc = parse_wd(in, it)) return rc;
  if (exponent) {
    if (int rc = parse_exponent(in, it, true)) return rc;
  }
  if (takes_default_width(it)) it.w = it.d = absent;
  return 0;
}

// A quoted string; the cursor stands on the opening quote. A doubled quote
// stands for one; blanks count.
int parse_string(cursor &in, fmtprog &prog, fmtitem &it) {
  char quote = in.text[in.pos++];
  it.op = fmtop::string;
  it.text = static_cast<int>(prog.pool.size());
  for (;;) {
    if (in.pos >= in.length) return err_unmatched_quotes;
    char c = in.text[in.pos++];
    if (c == quote) {
      if (in.pos == in.length || in.text[in.pos] != quote) break;
      ++in.pos;
    }
    prog.pool.push_back(c);
  }
  it.textlen = static_cast<int>(prog.pool.size()) - it.text;
  return 0;
}

// nH: the n characters after the H, whatever they are.
int parse_hollerith(cursor &in, const count &n, fmtprog &prog, fmtitem &it) {
  if (!n.given) return err_format;
  if (n.value < 1) return err_repeat_count;
  if (n.value > in.length - in.pos) return err_hollerith;
  it.op = fmtop::string;
  it.text = static_cast<int>(prog.pool.size());
  it.textlen = n.value;
  prog.pool.append(in.text + in.pos, static_cast<std::size_t>(n.value));
  in.pos += n.value;
  return 0;
}

// One item other than a parenthesis or a comma. `c` is its first character,
// already peeked; `n` the number written before it.
int parse_item(cursor &in, int c, const count &n, fmtprog &prog) {
  fmtitem it{fmtop::end};
  int rc = 0;
  const int nonrepeatable = n.given ? err_nonrepeatable : 0;
  const int repeatable = n.value < 1 ? err_repeat_count : 0;
  it.r = n.value;
  if (c == '\'' || c == '"') {
    if (nonrepeatable) return nonrepeatable;
    rc = parse_string(in, prog, it);
    if (rc == 0) prog.items.push_back(it);
    return rc;
  }
  in.take();
  switch (c) {
  case 'B':
    if (in.peek() == 'N' || in.peek() == 'Z') {
      if (n.given) return err_repeat_count;
      it.op = in.peek() == 'N' ? fmtop::BN : fmtop::BZ;
      in.take();
      break;
    }
    it.op = fmtop::B;
    rc = repeatable ? repeatable : parse_wm(in, it);
    break;
  case 'I':
  case 'O':
  case 'Z':
    it.op = c == 'I' ? fmtop::I : c == 'O' ? fmtop::O : fmtop::Z;
    rc = repeatable ? repeatable : parse_wm(in, it);
    break;
  case 'F':
    it.op = fmtop::F;
    rc = repeatable ? repeatable : parse_wd(in, it);
    break;
  case 'D':
    it.op = fmtop::D;
    if (repeatable) return repeatable;
    rc = parse_wd(in, it);
    if (rc == 0) rc = parse_exponent(in, it, false);
    if (rc == 0 && it.w == 0) rc = err_format;
    break;
  case 'E':
    it.op = in.take_if('S') ? fmtop::ES : in.take_if('N') ? fmtop::EN : fmtop::E;
    rc = repeatable ? repeatable : parse_e_like(in, it, true);
    break;
  case 'G':
    it.op = fmtop::G;
    rc = repeatable ? repeatable : parse_e_like(in, it, true);
    break;
  case 'Q':
    if (!is_digit(in.peek())) {
      it.op = fmtop::Qcount;
      rc = nonrepeatable;
      break;
    }
    it.op = fmtop::Qreal;
    rc = repeatable ? repeatable : parse_e_like(in, it, false);
    break;
  case 'L':
    it.op = fmtop::L;
    if (repeatable) return repeatable;
    rc = optional_width(in, it.w);
    if (rc == 0 && it.w == 0) rc = err_format;
    break;
  case 'A':
    it.op = fmtop::A;
    if (repeatable) return repeatable;
    rc = optional_width(in, it.w);
    if (takes_default_width(it)) it.w = absent;
    break;
  case 'X':
    if (repeatable) return repeatable;
    it.op = fmtop::X;
    it.n = n.value;
    it.r = 1;
    break;
  case 'T':
    if (nonrepeatable) return nonrepeatable;
    it.op = in.take_if('L') ? fmtop::TL : in.take_if('R') ? fmtop::TR : fmtop::T;
    rc = required_number(in, it.n);
    break;
  case '/':
    it.op = fmtop::slash;
    rc = repeatable;
    break;
  case ':':
  case '$':
  case '\\':
    it.op = c == ':' ? fmtop::colon : fmtop::dollar;
    rc = nonrepeatable;
    break;
  case 'S':
    if (nonrepeatable) return nonrepeatable;
    it.op = in.take_if('P') ? fmtop::SP : fmtop::SS;
    if (it.op == fmtop::SS && !in.take_if('S') && in.peek() != ',' && in.peek() != ')') {
      rc = missing(in);
    }
    break;
  case 'P':
    it.op = fmtop::P;
    it.n = n.value;
    it.r = 1;
    break;
  case 'H':
    rc = parse_hollerith(in, n, prog, it);
    it.r = 1;
    break;
  default:
    return err_format;
  }
  if (rc == 0) prog.items.push_back(it);
  return rc;
}

} // namespace

int fmtparse(const char *text, int length, fmtprog &prog) {
  static std::atomic<std::uint64_t> parses{0};
  prog.items.clear();
  prog.pool.clear();
  prog.serial = ++parses;
  cursor in{text, length < 0 ? 0 : length, 0};
  while (in.pos < in.length && is_digit(text[in.pos])) ++in.pos;
  if (in.peek() != '(') return err_no_open_paren;
  in.take();

  int groups = 0;             // groups open inside the outer parentheses
  bool comma_allowed = false; // an item has just ended
  for (;;) {
    int c = in.peek();
    if (c == text_end) return err_unmatched_parens;
    if (c == ',') {
      if (!comma_allowed) return err_format;
      in.take();
      comma_allowed = false;
      continue;
    }
    count n;
    if (int rc = read_count(in, n)) return rc;
    c = in.peek();
    if (c == text_end) return err_unmatched_parens;
    if (c == ')') {
      if (n.given) return err_repeat_count;
      in.take();
      if (groups == 0) {
        prog.items.push_back(fmtitem{fmtop::end});
        return 0;
      }
      prog.items.push_back(fmtitem{fmtop::groupend});
      --groups;
      comma_allowed = true;
    } else if (c == '(') {
      if (n.value < 1) return err_repeat_count;
      in.take();
      fmtitem group{fmtop::group};
      group.r = n.value;
      prog.items.push_back(group);
      ++groups;
      comma_allowed = false;
    } else {
      if (int rc = parse_item(in, c, n, prog)) return rc;
      comma_allowed = true;
    }
  }
}

} // namespace recordio
