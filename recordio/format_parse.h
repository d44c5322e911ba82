// The parsed form of a format text, and the parser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace recordio {

enum class fmtop : unsigned char {
  // Data edit descriptors.
  I, B, O, Z, F, E, EN, ES, D, G, L, A,
  Qreal,  // Qw.d: real editing with the exponent letter Q
  Qcount, // bare Q: on input, the characters left in the record
  // Position and control items.
  T, TL, TR, X, slash, colon, dollar, SS, SP, BN, BZ, P,
  string, // quoted or Hollerith characters
  group,    // "(" with its repeat count
  groupend, // ")" of a group
  end,      // the parenthesis that closes the whole format
};

// A number that was not written. Absent is not zero: I and I0 differ.
constexpr int absent = -1;

struct fmtitem {
  fmtop op;
  bool dexp = false; // E, G with the Dk exponent form: the exponent letter is D
  int r = 1;         // repeat count of a data descriptor, a group or "/"
  int w = absent;    // width
  int d = absent;    // digits after the point (d), or minimum digits (m) for I, B, O, Z
  int e = absent;    // exponent digits
  int n = 0;         // T, TL, TR, X: columns; P: the scale factor k
  int text = 0;      // string: offset of its characters in fmtprog::pool
  int textlen = 0;   // string: number of characters
};

struct fmtprog {
  std::vector<fmtitem> items; // the last one is fmtop::end
  std::string pool;           // the characters of every string item
  // Set by each parse to a number no other parse gives: a copy of the
  // program has it too, a program made another way has 0.
  std::uint64_t serial = 0;
};

// Parses a format text of `length` characters into `prog`. Returns 0, or
// one of the codes 10006 to 10012 (prog is then unspecified). Digits at the
// very start of the text are skipped, as a run-time format allows.
int fmtparse(const char *text, int length, fmtprog &prog);

inline bool is_data_descriptor(fmtop op) { return op <= fmtop::Qcount; }

// True when `desc` takes its descriptor's default width: no width was
// written, or a zero, which means the default for A and the real
// descriptors but F. I0 (B0, O0, Z0) and F0.d mean the smallest width; L0
// and D0 do not parse. The parser stores such a zero as absent; the editing
// asks the same of a descriptor that did not come from the parser.
inline bool takes_default_width(const fmtitem &desc) {
  if (desc.w == absent) return true;
  if (desc.w != 0) return false;
  switch (desc.op) {
  case fmtop::A:
  case fmtop::E:
  case fmtop::ES:
  case fmtop::EN:
  case fmtop::D:
  case fmtop::G:
  case fmtop::Qreal: return true;
  default: return false;
  }
}

} // namespace recordio
