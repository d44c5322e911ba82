// Format texts: what is accepted, what each item parses to, and the errors.
#include <gtest/gtest.h>

#include <string>

#include "recordio/format_parse.h"
#include "recordio/iocodes.h"

namespace recordio {
namespace {

// Feeds format texts to fmtparse and checks the resulting items or the returned code. For accepted
// texts, the items are rendered back into one canonical text, so a table row is just an input
// beside its expected rendering, and a separate structural check covers what that rendering cannot
// show. Refused texts are compared by code alone. Each table runs through a single program object,
// so every parse has to replace whatever the row before it left behind. The last tests pin the
// length limit and the reuse of storage.
int parse(const std::string &text, fmtprog &prog) {
  return fmtparse(text.data(), static_cast<int>(text.size()), prog);
}

std::string number(int v) { return v == absent ? "" : std::to_string(v); }

// Qreal and Qcount share the letter Q, so in dumped text only the width and digits tell them
// apart: "Q" against "Q10.3". An op with no case here comes out as "?", which makes a comparison
// fail visibly.
const char *name(fmtop op) {
  switch (op) {
  case fmtop::I: return "I";
  case fmtop::B: return "B";
  case fmtop::O: return "O";
  case fmtop::Z: return "Z";
  case fmtop::F: return "F";
  case fmtop::E: return "E";
  case fmtop::EN: return "EN";
  case fmtop::ES: return "ES";
  case fmtop::D: return "D";
  case fmtop::G: return "G";
  case fmtop::L: return "L";
  case fmtop::A: return "A";
  case fmtop::Qreal: return "Q";
  case fmtop::Qcount: return "Q";
  case fmtop::T: return "T";
  case fmtop::TL: return "TL";
  case fmtop::TR: return "TR";
  case fmtop::X: return "X";
  case fmtop::slash: return "/";
  case fmtop::colon: return ":";
  case fmtop::dollar: return "$";
  case fmtop::SS: return "SS";
  case fmtop::SP: return "SP";
  case fmtop::BN: return "BN";
  case fmtop::BZ: return "BZ";
  case fmtop::P: return "P";
  default: return "?";
  }
}

// The items written back in a canonical form: absent numbers left out, a
// repeat count of 1 left out, strings in single quotes as they are stored.
std::string dump(const fmtprog &prog) {
  std::string out;
  // True at the start and just after an opening parenthesis, where no comma belongs. With the test
  // for a group end below, 2(I5),F gets its only comma before F.
  bool after_open = true;
  for (const auto &it : prog.items) {
    // The end item writes nothing, so "()" dumps as empty text.
    if (it.op == fmtop::end) break;
    if (!after_open && it.op != fmtop::groupend) out += ',';
    // Cleared before the switch, so that the group case can set it again for the item that
    // follows.
    after_open = false;
    std::string r = it.r == 1 ? "" : std::to_string(it.r);
    if (is_data_descriptor(it.op)) {
      out += r + name(it.op) + number(it.w);
      if (it.d != absent) out += "." + number(it.d);
      // The exponent letter comes from dexp, not from the op: e12.4d2 dumps as E12.4D2 and d10.3e3
      // as D10.3E3.
      if (it.e != absent) out += (it.dexp ? "D" : "E") + number(it.e);
      continue;
    }
    switch (it.op) {
    case fmtop::group: out += r + "("; after_open = true; break;
    case fmtop::groupend: out += ")"; break;
    case fmtop::slash: out += r + "/"; break;
    case fmtop::X:
    // The number before X or P is in n, not in the repeat count, and is written even when it is 1:
    // "x" gives 1X, "+3p" gives 3P. A scale factor stays an item of its own, so 1pe12.4 gives
    // 1P,E12.4.
    case fmtop::P: out += std::to_string(it.n) + name(it.op); break;
    case fmtop::T:
    case fmtop::TL:
    case fmtop::TR: out += name(it.op) + std::to_string(it.n); break;
    case fmtop::string:
      // A string item holds an offset and a length into the pool. substr throws if the offset lies
      // past the pool's end. Quotes inside are not doubled again, so 'it''s' comes out as 'it's'.
      out += "'" + prog.pool.substr(static_cast<std::size_t>(it.text),
                                    static_cast<std::size_t>(it.textlen)) + "'";
      break;
    default: out += name(it.op); break;
    }
  }
  return out;
}

// Every parsed program ends in `end`, each of its group ends closes a group
// before it and its strings lie in the pool.
::testing::AssertionResult well_formed(const fmtprog &prog) {
  // Emptiness is tested first because back() on an empty vector is undefined.
  if (prog.items.empty() || prog.items.back().op != fmtop::end) {
    return ::testing::AssertionFailure() << "no end item";
  }
  int depth = 0;
  for (std::size_t i = 0; i < prog.items.size(); ++i) {
    const auto &it = prog.items[i];
    if (it.op == fmtop::group || it.op == fmtop::groupend) {
      depth += it.op == fmtop::group ? 1 : -1;
      // Tested at every item, not just at the end: a group end followed by a group start would
      // still sum to zero.
      if (depth < 0) return ::testing::AssertionFailure() << "a group end alone at item " << i;
    }
    // The signs are tested before the casts. A negative offset would become a huge size_t, and -1
    // plus a length of 1 would wrap to 0 and pass the bound.
    if (it.op == fmtop::string &&
        (it.text < 0 || it.textlen < 0 ||
         static_cast<std::size_t>(it.text) + static_cast<std::size_t>(it.textlen) >
             prog.pool.size())) {
      return ::testing::AssertionFailure() << "string outside the pool at item " << i;
    }
    // Holds for every item, group ends and the end item included, not only for those that can be
    // repeated.
    if (it.r < 1) return ::testing::AssertionFailure() << "repeat count below 1 at item " << i;
  }
  if (depth != 0) return ::testing::AssertionFailure() << "groups left open";
  return ::testing::AssertionSuccess();
}

// One row: the text to parse, and the items in the form dump writes.
struct accepted {
  std::string text;
  std::string items;
};

TEST(FormatParse, AcceptedTextsAndTheirItems) {
  // Several rows show that parsing stops at the parenthesis matching the first one: in "(i5)\tx'("
  // the tab, the lone quote and the open parenthesis after it do no harm. A Hollerith count takes
  // exactly that many characters, commas and blanks included, so 4h takes " a,B" and the next
  // comma separates items again.
  const accepted cases[] = {
      // The run-time format as the user types it, with its trailing blanks.
      {"(i5,12f7.2)                   ", "I5,12F7.2"},
      {"(I5,12F7.2)", "I5,12F7.2"},
      {"( i5 , 12 f 7.2 )", "I5,12F7.2"},
      {"( i 5 , 1 2f7 . 2 )", "I5,12F7.2"},
      // Blanks do not separate numbers: the 12 runs into the width.
      {"(i5 12f7.2)", "I512,F7.2"},
      {"(i5,12f7.2))", "I5,12F7.2"},
      {"(i5)\tx'(", "I5"},
      {"12(i5)", "I5"},
      {"12 (i5)", "I5"},
      {"()", ""},
      // Commas are optional; one before ")" is accepted.
      {"(1x i5)", "1X,I5"},
      {"(i5,)", "I5"},
      {"(2(i5,),f)", "2(I5),F"},
      // Integer editing: I and I0 differ, and so do I5 and I5.0.
      {"(i,i0,i5,i5.0,i5.3,b,b8,o12.4,z,z0.2)", "I,I0,I5,I5.0,I5.3,B,B8,O12.4,Z,Z0.2"},
      {"(f,f0.3,f7.2,3f10.0)", "F,F0.3,F7.2,3F10.0"},
      {"(d,d10.3,d10.3e3)", "D,D10.3,D10.3E3"},
      // E0.d takes the defaults, as E alone does; Dk writes the letter D.
      {"(e,e0.3,e12.4,e12.4e3,e12.4d2)", "E,E,E12.4,E12.4E3,E12.4D2"},
      {"(es,es10.3,en10.3e2,2en9.2d1)", "ES,ES10.3,EN10.3E2,2EN9.2D1"},
      {"(g,g0.3,g12.4,g12.4e3,g12.4d3)", "G,G,G12.4,G12.4E3,G12.4D3"},
      {"(q,q10.3,2q10.3)", "Q,Q10.3,2Q10.3"},
      {"(l,l2,3l1)", "L,L2,3L1"},
      {"(a,a0,a10,2a1)", "A,A,A10,2A1"},
      {"(x,5x,t1,t0,tl3,tr4,t l 1 0)", "1X,5X,T1,T0,TL3,TR4,TL10"},
      {"(/,3/,:,$,\\)", "/,3/,:,$,$"},
      {"(s,sp,ss,s)", "SS,SP,SS,SS"},
      {"(bn,b z,b1)", "BN,BZ,B1"},
      {"(p,2p,0p,-1p,+3p,1pe12.4)", "1P,2P,0P,-1P,3P,1P,E12.4"},
      {"(+2i5)", "2I5"},
      // Quoted and Hollerith strings keep their blanks and case.
      {"('it''s',\"say \"\"Hi\"\"\",'',' a ')", "'it's','say \"Hi\"','',' a '"},
      {"('a' 'b')", "'a','b'"},
      {"(4h a,B,i5)", "' a,B',I5"},
      {"(3H')()", "'')('"},
      {"(2(i5,3(a1)),f)", "2(I5,3(A1)),F"},
      {"(((((i1)))))", "((((I1))))"},
      {"(/1x,'Enter the gridded data coordinate file name',t50,'==> ',$)",
       "/,1X,'Enter the gridded data coordinate file name',T50,'==> ',$"},
      {"(4x,i4,10f8.3/(8x,10f8.3))", "4X,I4,10F8.3,/,(8X,10F8.3)"},
      // The largest number that fits an int is a valid width or count.
      {"(i2147483647,2147483647x,2147483647f1.2147483647)",
       "I2147483647,2147483647X,2147483647F1.2147483647"},
  };
  fmtprog prog;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // A refused text ends the test here, before its items are compared; a mismatch in the two
    // checks below lets the remaining rows run.
    ASSERT_EQ(parse(c.text, prog), 0);
    EXPECT_EQ(dump(prog), c.items);
    EXPECT_TRUE(well_formed(prog));
  }
}

// Looks at the items by index instead of through dump, fixing where each group end sits: item 4
// closes the inner group and item 5 the outer. The size is asserted first so that the indexing
// stays within the vector.
TEST(FormatParse, GroupsAndTheirEndsInPlace) {
  fmtprog prog;
  ASSERT_EQ(parse("(2(i5,3(a1)),f)", prog), 0);
  // 0: 2(  1: I5  2: 3(  3: A1  4: )  5: )  6: F  7: end
  ASSERT_EQ(prog.items.size(), 8u);
  EXPECT_EQ(prog.items[0].op, fmtop::group);
  EXPECT_EQ(prog.items[2].op, fmtop::group);
  EXPECT_EQ(prog.items[4].op, fmtop::groupend);
  EXPECT_EQ(prog.items[5].op, fmtop::groupend);
  EXPECT_EQ(prog.items[0].r, 2);
  EXPECT_EQ(prog.items[2].r, 3);
}

// One row: the text, and the exact code fmtparse must return for it.
struct rejected {
  std::string text;
  int code;
};

TEST(FormatParse, ErrorsAndTheirCodes) {
  // Many rows settle which error wins. "(0'ab')" reports the non-repeatable item, not the zero
  // count. "(5habc)" has only 4 characters after the h, so the Hollerith count fails, while
  // "(3habc" has its 3 and fails for want of a parenthesis. The row with a NUL passes its length
  // of 6, since a plain literal would end at the NUL and become "(i5,". -2147483648 is refused
  // although an int can hold it.
  const rejected cases[] = {
      {"i5,12f7.2", err_no_open_paren},
      {"", err_no_open_paren},
      {"     ", err_no_open_paren},
      // Only digits at the very start are skipped.
      {" 12(i5)", err_no_open_paren},
      {"12a(i5)", err_no_open_paren},

      {"(i5,12f7.2", err_unmatched_parens},
      {"(", err_unmatched_parens},
      {"((i5)", err_unmatched_parens},
      {"(i5,", err_unmatched_parens},
      {"(f7", err_unmatched_parens},
      {"(i5.", err_unmatched_parens},
      {"(2", err_unmatched_parens},
      {"(-", err_unmatched_parens},
      {"(t", err_unmatched_parens},
      {"(s", err_unmatched_parens},
      {"(3habc", err_unmatched_parens},

      {"(i5,12f7)", err_format},
      {"(f7.)", err_format},
      {"(i5.)", err_format},
      {"(i5.-2)", err_format},
      {"(i-5)", err_format},
      {"(e7)", err_format},
      {"(es7)", err_format},
      {"(g7)", err_format},
      {"(q10)", err_format},
      {"(d7)", err_format},
      {"(d0.3)", err_format},
      {"(d10.3d2)", err_format},
      {"(e12.4e)", err_format},
      {"(e12.4d)", err_format},
      {"(e12.4e0)", err_format},
      {"(e12.4e-2)", err_format},
      {"(l0)", err_format},
      {"(l-1)", err_format},
      {"(a-1)", err_format},
      {"(t)", err_format},
      {"(tl)", err_format},
      {"(t-1)", err_format},
      {"(sx)", err_format},
      {"(s i5)", err_format},
      {"(h)", err_format},
      {"(k)", err_format},
      {"(.5)", err_format},
      {"(+)", err_format},
      {"(2,i5)", err_format},
      {"(,i5)", err_format},
      {"(i5,,i6)", err_format},
      {"(2(,i5))", err_format},
      // A tab is not a blank.
      {"(\ti5)", err_format},
      {"(i5,\tf7.2)", err_format},
      {"(i5\t)", err_format},
      {"(2\ti5)", err_format},
      {std::string("(i5,\0)", 6), err_format},
      {"(i2147483648)", err_format},
      {"(2147483648i5)", err_format},
      {"(i5.2147483648)", err_format},
      {"(t2147483648)", err_format},
      {"(-2147483648p)", err_format},

      {"(0i5)", err_repeat_count},
      {"(-1i5)", err_repeat_count},
      {"(0x)", err_repeat_count},
      {"(-1x)", err_repeat_count},
      {"(0(i5))", err_repeat_count},
      {"(-1(i5))", err_repeat_count},
      {"(0/)", err_repeat_count},
      {"(0h)", err_repeat_count},
      {"(2)", err_repeat_count},
      {"(i5,2)", err_repeat_count},
      {"(i5,(a1,3))", err_repeat_count},
      {"(2bn)", err_repeat_count},
      {"(1bz)", err_repeat_count},

      {"(5habc)", err_hollerith},
      {"(2147483647h)", err_hollerith},

      {"('abc)", err_unmatched_quotes},
      {"(\"abc')", err_unmatched_quotes},
      {"('it''s)", err_unmatched_quotes},
      {"(i5,')", err_unmatched_quotes},

      {"(2'ab')", err_nonrepeatable},
      {"(2\"ab\")", err_nonrepeatable},
      {"(0'ab')", err_nonrepeatable},
      {"(2t5)", err_nonrepeatable},
      {"(1t5)", err_nonrepeatable},
      {"(2tl3)", err_nonrepeatable},
      {"(2tr3)", err_nonrepeatable},
      {"(2$)", err_nonrepeatable},
      {"(2\\)", err_nonrepeatable},
      {"(2:)", err_nonrepeatable},
      {"(2s)", err_nonrepeatable},
      {"(2sp)", err_nonrepeatable},
      {"(2ss)", err_nonrepeatable},
      {"(2q)", err_nonrepeatable},
  };
  // Reused after every failure, so a parse has to cope with whatever a refused text left in it.
  fmtprog prog;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse(c.text, prog), c.code);
  }
}

// STREQ compares the characters; EXPECT_EQ on two char pointers would compare addresses.
TEST(FormatParse, MessagesOfTheFormatErrors) {
  EXPECT_STREQ(iomessage(err_format), "Error in format string");
  EXPECT_STREQ(iomessage(err_repeat_count), "Illegal repeat count");
  EXPECT_STREQ(iomessage(err_hollerith), "Hollerith count exceeds remaining format string");
  EXPECT_STREQ(iomessage(err_no_open_paren), "Format string missing opening (");
  EXPECT_STREQ(iomessage(err_unmatched_parens), "Format string has unmatched parens");
  EXPECT_STREQ(iomessage(err_unmatched_quotes), "Format string has unmatched quotes");
  EXPECT_STREQ(iomessage(err_nonrepeatable), "Non-repeatable format descriptor");
  EXPECT_STREQ(iomessage(err_group_overflow), "Format group table overflow");
}

// Only `length` characters are read: the text need not be terminated, and
// what lies after it never counts.
TEST(FormatParse, ReadsOnlyLengthCharacters) {
  fmtprog prog;
  const char text[] = "(i5)";
  // The parser sees "(i5"; the closing parenthesis is in memory but past the length.
  EXPECT_EQ(fmtparse(text, 3, prog), err_unmatched_parens);
  // Seven characters leave "abcd" after the h, one short of the count of 5, though the whole
  // literal would have enough.
  EXPECT_EQ(fmtparse("(5habcde)", 7, prog), err_hollerith);
  // The length ends before the closing quote, so the string never closes.
  EXPECT_EQ(fmtparse("('ab')", 4, prog), err_unmatched_quotes);
  // With length 0 the null pointer must not be read; the result is the same as for an empty text.
  EXPECT_EQ(fmtparse(nullptr, 0, prog), err_no_open_paren);
}

// The statements parse through the format cache, which parses into a slot
// again when another text takes it; the program keeps its storage, so after
// the first parse nothing is allocated.
TEST(FormatParse, ReparsingKeepsTheStorage) {
  fmtprog prog;
  const std::string text = "(1x,'Number of grid points to process: ',i5,12f7.2)";
  ASSERT_EQ(parse(text, prog), 0);
  // Kept only for comparing addresses. They are never read through, since a reallocation would
  // leave them dangling.
  const auto *items = prog.items.data();
  const auto *pool = prog.pool.data();
  ASSERT_EQ(parse("(i5)", prog), 0);
  EXPECT_EQ(dump(prog), "I5");
  // A parse that fails midway must keep the storage too, so one is placed between the two parses
  // of the long text.
  EXPECT_EQ(parse("(i5,12f7.", prog), err_unmatched_parens);
  ASSERT_EQ(parse(text, prog), 0);
  // Equal addresses show that neither the shorter text nor the failed one released the buffers.
  // The quoted string has 34 characters, too long for the in-place buffer of the usual std::string
  // implementations, so the pool's address is a heap block's.
  EXPECT_EQ(prog.items.data(), items);
  EXPECT_EQ(prog.pool.data(), pool);
  EXPECT_EQ(dump(prog), "1X,'Number of grid points to process: ',I5,12F7.2");
}

} // namespace
} // namespace recordio
