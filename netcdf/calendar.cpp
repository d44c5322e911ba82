// Day numbers in the CF calendars, "UNIT since DATE", and the month of a time value.
#include "netcdf/calendar.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace netcdf {

namespace {

// Rounds towards minus infinity where / truncates towards zero: floordiv(-1, 4) is -1, not 0. The
// day formulas need this for years and day numbers below zero.
std::int64_t floordiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Lengths in a common year, indexed by month - 1; code that handles leap years adds the 29th of
// February itself.
constexpr std::array<int, 12> monthlen = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Days before month m (1 to 12) in a year of 365 days.
int daysbefore(int m) {
  int n = 0;
  for (int k = 1; k < m; ++k) n += monthlen[static_cast<std::size_t>(k - 1)];
  return n;
}

bool gregorianleap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
bool julianleap(std::int64_t y) { return y % 4 == 0; }

// Julian day numbers of the Gregorian and the Julian calendar, for any year.
std::int64_t gregorianday(const date &d) {
  // a is 1 for January and February and 0 otherwise, which counts them as months 10 and 11 of the
  // previous year. The year then begins in March and a leap day falls at its end.
  const std::int64_t a = (14 - d.month) / 12;
  const std::int64_t y = d.year + 4800 - a;
  const std::int64_t m = d.month + 12 * a - 3;
  // (153 * m + 2) / 5 gives the days before month m counted from March: 0, 31, 61, 92. For
  // 2000-01-01, y = 6799 and m = 10 give 1 + 306 + 2481635 + 1699 - 67 + 16 - 32045 = 2451545.
  return d.day + (153 * m + 2) / 5 + 365 * y + floordiv(y, 4) - floordiv(y, 100) +
         floordiv(y, 400) - 32045;
}

std::int64_t julianday(const date &d) {
  const std::int64_t a = (14 - d.month) / 12;
  const std::int64_t y = d.year + 4800 - a;
  const std::int64_t m = d.month + 12 * a - 3;
  // Without the century terms the constant differs too; 1582-10-04 gives 2299160, the day before
  // gregorianstart.
  return d.day + (153 * m + 2) / 5 + 365 * y + floordiv(y, 4) - 32083;
}

// Inverse of gregorianday: peels off centuries b (146097 days in 400 years), then years d (1461
// days in 4), then months m from March, each time keeping the remaining days.
date gregoriandate(std::int64_t jd) {
  const std::int64_t a = jd + 32044;
  const std::int64_t b = floordiv(4 * a + 3, 146097);
  const std::int64_t c = a - floordiv(146097 * b, 4);
  const std::int64_t d = floordiv(4 * c + 3, 1461);
  const std::int64_t e = c - floordiv(1461 * d, 4);
  const std::int64_t m = floordiv(5 * e + 2, 153);
  // m runs from 0 for March to 11 for February, so m / 10 is 1 just for January and February and
  // moves them into the next calendar year.
  return {100 * b + d - 4800 + m / 10, static_cast<int>(m + 3 - 12 * (m / 10)),
          static_cast<int>(e - floordiv(153 * m + 2, 5) + 1)};
}

// Same steps as gregoriandate without the century stage, since each fourth year is a leap year
// here.
date juliandate(std::int64_t jd) {
  const std::int64_t c = jd + 32082;
  const std::int64_t d = floordiv(4 * c + 3, 1461);
  const std::int64_t e = c - floordiv(1461 * d, 4);
  const std::int64_t m = floordiv(5 * e + 2, 153);
  return {d - 4800 + m / 10, static_cast<int>(m + 3 - 12 * (m / 10)),
          static_cast<int>(e - floordiv(153 * m + 2, 5) + 1)};
}

// 1582-10-15, the first day of the Gregorian calendar in the standard one.
constexpr std::int64_t gregorianstart = 2299161;

// Years of fixed length: day 0 is the first day of year 0.
std::int64_t fixedday(const date &d, int yearlen, bool leap) {
  if (yearlen == 360) return d.year * 360 + (d.month - 1) * 30 + d.day - 1;
  // daysbefore counts February as 28 days, so in an all-leap year the dates from March on need one
  // day more.
  return d.year * yearlen + daysbefore(d.month) + (leap && d.month > 2 ? 1 : 0) + d.day - 1;
}

date fixeddate(std::int64_t day, int yearlen, bool leap) {
  date d;
  // Flooring keeps rest within 0 to yearlen - 1 for negative days too: day -1 with 365 days is
  // year -1, rest 364, 31 December.
  d.year = floordiv(day, yearlen);
  int rest = static_cast<int>(day - d.year * yearlen);
  if (yearlen == 360) {
    d.month = rest / 30 + 1;
    d.day = rest % 30 + 1;
    return d;
  }
  d.month = 1;
  // Ends by December because rest is below yearlen, provided yearlen and leap agree (366 with
  // true, 365 with false); otherwise the index would run past monthlen.
  for (;;) {
    const int len =
        monthlen[static_cast<std::size_t>(d.month - 1)] + (leap && d.month == 2 ? 1 : 0);
    if (rest < len) break;
    rest -= len;
    ++d.month;
  }
  d.day = rest + 1;
  return d;
}

std::string lower(std::string_view s) {
  std::string t(s);
  for (char &c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

// A reader of the date text, one field at a time.
struct scanner {
  std::string_view s;
  std::size_t at = 0;
  bool done() const { return at >= s.size(); }
  // The null character at the end of the text lets take and the sign tests run without a bounds
  // check.
  char peek() const { return done() ? '\0' : s[at]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++at;
    return true;
  }
  void blanks() {
    while (!done() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
  }
  // Without digits the position is restored; a number too large for v also fails, but leaves the
  // position after it. sign must be false where '-' separates fields, or the month in 2001-01-01
  // would read as -1.
  bool integer(std::int64_t &v, bool sign) {
    const std::size_t from = at;
    if (sign && (peek() == '-' || peek() == '+')) ++at;
    const std::size_t digits = at;
    while (!done() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
    if (at == digits) {
      at = from;
      return false;
    }
    std::string_view text = s.substr(from, at - from);
    // from_chars accepts a leading minus but not a plus.
    if (text.front() == '+') text.remove_prefix(1);
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    return res.ec == std::errc() && res.ptr == text.data() + text.size();
  }
  // Takes digits and points only, no sign or exponent; text such as 1.2.3 is taken whole and then
  // fails because the conversion stops early.
  bool real(double &v) {
    const std::size_t from = at;
    while (!done() && (std::isdigit(static_cast<unsigned char>(s[at])) || s[at] == '.')) ++at;
    if (at == from) return false;
    const auto res = std::from_chars(s.data() + from, s.data() + at, v);
    return res.ec == std::errc() && res.ptr == s.data() + at;
  }
};

} // namespace

// Ignores case; any other name, the empty one included, gives nullopt, so a default calendar is
// the caller's decision.
std::optional<calendar> calendarof(std::string_view name) {
  const std::string n = lower(name);
  if (n == "standard" || n == "gregorian") return calendar::standard;
  if (n == "proleptic_gregorian") return calendar::proleptic_gregorian;
  if (n == "julian") return calendar::julian;
  if (n == "noleap" || n == "365_day") return calendar::noleap;
  if (n == "all_leap" || n == "366_day") return calendar::all_leap;
  if (n == "360_day") return calendar::day360;
  return std::nullopt;
}

int monthdays(calendar cal, std::int64_t y, int m) {
  if (cal == calendar::day360) return 30;
  if (m != 2) return monthlen[static_cast<std::size_t>(m - 1)];
  switch (cal) {
  case calendar::noleap: return 28;
  case calendar::all_leap: return 29;
  case calendar::julian: return julianleap(y) ? 29 : 28;
  case calendar::proleptic_gregorian: return gregorianleap(y) ? 29 : 28;
  // The standard calendar changes rule by whole years here, which is enough for February: 1582 is
  // a leap year under neither rule. 1500 has 29 days, 1700 has 28.
  default: return (y < 1582 ? julianleap(y) : gregorianleap(y)) ? 29 : 28;
  }
}

std::int64_t daynumber(calendar cal, const date &d) {
  switch (cal) {
  case calendar::proleptic_gregorian: return gregorianday(d);
  case calendar::julian: return julianday(d);
  case calendar::noleap: return fixedday(d, 365, false);
  case calendar::all_leap: return fixedday(d, 366, true);
  case calendar::day360: return fixedday(d, 360, false);
  default: {
    const std::int64_t g = gregorianday(d);
    // The date is tried as Gregorian first and recounted as Julian if it falls before the
    // changeover, so 1582-10-04 (2299160) is directly followed by 1582-10-15 (2299161).
    return g >= gregorianstart ? g : julianday(d);
  }
  }
}

date dateof(calendar cal, std::int64_t day) {
  switch (cal) {
  case calendar::proleptic_gregorian: return gregoriandate(day);
  case calendar::julian: return juliandate(day);
  case calendar::noleap: return fixeddate(day, 365, false);
  case calendar::all_leap: return fixeddate(day, 366, true);
  case calendar::day360: return fixeddate(day, 360, false);
  default: return day >= gregorianstart ? gregoriandate(day) : juliandate(day);
  }
}

// Reads unit, "since", date, optional time of day and optional zone from left to right. why is set
// only when nullopt is returned.
std::optional<timeunits> parseunits(std::string_view units, calendar cal, std::string &why) {
  scanner sc{units};
  sc.blanks();
  const std::size_t from = sc.at;
  while (!sc.done() && std::isalpha(static_cast<unsigned char>(sc.peek()))) ++sc.at;
  const std::string unit = lower(units.substr(from, sc.at - from));
  timeunits u;
  u.cal = cal;
  if (unit == "days" || unit == "day" || unit == "d") {
    u.unitdays = 1.0;
  } else if (unit == "hours" || unit == "hour" || unit == "hr" || unit == "h") {
    u.unitdays = 1.0 / 24.0;
  } else if (unit == "minutes" || unit == "minute" || unit == "min") {
    u.unitdays = 1.0 / 1440.0;
  } else if (unit == "seconds" || unit == "second" || unit == "sec" || unit == "s") {
    u.unitdays = 1.0 / 86400.0;
  } else {
    why = "the time unit '" + unit + "' is not days, hours, minutes or seconds";
    return std::nullopt;
  }
  sc.blanks();
  const std::size_t word = sc.at;
  while (!sc.done() && std::isalpha(static_cast<unsigned char>(sc.peek()))) ++sc.at;
  if (lower(units.substr(word, sc.at - word)) != "since") {
    why = "the units are not \"UNIT since DATE\"";
    return std::nullopt;
  }
  sc.blanks();
  date d;
  std::int64_t month = 0;
  std::int64_t day = 0;
  // The fields are read in order by short-circuit evaluation. The month must be checked before
  // monthdays uses it as an index, and the year bound keeps the day arithmetic far from overflow.
  if (!sc.integer(d.year, true) || !sc.take('-') || !sc.integer(month, false) || !sc.take('-') ||
      !sc.integer(day, false) || month < 1 || month > 12 || d.year < -1000000 || d.year > 1000000) {
    why = "the reference date is not a date Y-M-D";
    return std::nullopt;
  }
  d.month = static_cast<int>(month);
  if (day < 1 || day > monthdays(cal, d.year, d.month)) {
    why = "the reference date is not a day of its calendar";
    return std::nullopt;
  }
  d.day = static_cast<int>(day);
  double seconds = 0.0;
  // A 'T' commits to a time of day, but after a blank one is read only if a digit follows, because
  // a zone may come instead, as in "2001-01-01 UTC".
  if (sc.take('T') ||
      (sc.peek() == ' ' && (sc.blanks(), std::isdigit(static_cast<unsigned char>(sc.peek()))))) {
    std::int64_t h = 0;
    std::int64_t m = 0;
    double s = 0.0;
    // Hour 24 is accepted; the carry into refday below turns 24:00 into the start of the next day.
    if (!sc.integer(h, false) || !sc.take(':') || !sc.integer(m, false) || h > 24 || m > 59) {
      why = "the reference time of day is not h:m[:s]";
      return std::nullopt;
    }
    // Seconds are optional, and values from 60 up to 61 leave room for a leap second.
    if (sc.take(':') && (!sc.real(s) || s >= 61.0)) {
      why = "the reference time of day is not h:m[:s]";
      return std::nullopt;
    }
    seconds = static_cast<double>(h * 3600 + m * 60) + s;
  }
  sc.blanks();
  // The zone: the reference instant in UTC is the local time less the offset.
  if (!sc.done()) {
    const std::string rest = lower(units.substr(sc.at));
    if (rest == "z" || rest == "utc" || rest == "gmt") {
      sc.at = units.size();
    } else if (sc.peek() == '+' || sc.peek() == '-') {
      const bool minus = sc.peek() == '-';
      ++sc.at;
      std::int64_t h = 0;
      std::int64_t m = 0;
      // The sign is already consumed, so the hours are read unsigned. An offset without a colon,
      // such as +0530, reads as 530 hours and is rejected.
      if (!sc.integer(h, false) || h > 14) {
        why = "the reference date's time zone is not +h[:mm] or -h[:mm]";
        return std::nullopt;
      }
      if (sc.take(':') && (!sc.integer(m, false) || m > 59)) {
        why = "the reference date's time zone is not +h[:mm] or -h[:mm]";
        return std::nullopt;
      }
      const double offset = static_cast<double>(h * 3600 + m * 60);
      seconds += minus ? offset : -offset;
    }
    sc.blanks();
    // Text that is no recognised zone also arrives here unread and is refused.
    if (!sc.done()) {
      why = "the units have more after the reference date";
      return std::nullopt;
    }
  }
  u.refday = daynumber(cal, d);
  // Flooring keeps refpart in [0, 1) when the offset moves the instant to another day: midnight at
  // +02:00 is -7200 seconds, so refday drops by 1 and refpart is 79200 / 86400.
  const double whole = std::floor(seconds / 86400.0);
  u.refday += static_cast<std::int64_t>(whole);
  u.refpart = (seconds - whole * 86400.0) / 86400.0;
  return u;
}

// Returns a running month count, 12 * year + month - 1, so consecutive months differ by 1 across
// years: January 2001 is 24012. Splitting a negative count again needs flooring division.
std::optional<std::int64_t> monthof(const timeunits &u, double t) {
  if (!std::isfinite(t)) return std::nullopt;
  double days = t * u.unitdays + u.refpart;
  // Values at midnight that carry a rounding error in their last bits stay
  // on their day.
  const double nearest = std::round(days);
  // The tolerance is under a tenth of a second: 30.9999999 days since 1 January becomes 31 and
  // counts as February.
  if (std::fabs(days - nearest) < 1e-6) days = nearest;
  // Bounds the value before the cast to an integer, which is undefined for a double out of range.
  if (std::fabs(days) > 1e11) return std::nullopt;
  const std::int64_t day = u.refday + static_cast<std::int64_t>(std::floor(days));
  const date d = dateof(u.cal, day);
  return 12 * d.year + (d.month - 1);
}

} // namespace netcdf
