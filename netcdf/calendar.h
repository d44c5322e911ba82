// Time as the CF conventions write it: "UNIT since DATE" in one of their
// calendars, and the year and month that a time value falls in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace netcdf {

enum class calendar {
  standard,            // "standard", "gregorian": Julian before 1582-10-15, Gregorian from it
  proleptic_gregorian, // Gregorian throughout
  julian,              // Julian throughout
  noleap,              // "noleap", "365_day": no year has 29 February
  all_leap,            // "all_leap", "366_day": every year has it
  day360,              // "360_day": twelve months of 30 days
};

// The calendar a `calendar` attribute names, in any case; nothing for a
// name that is not one of the above. No attribute at all means standard.
std::optional<calendar> calendarof(std::string_view name);

// A date; years are numbered astronomically (year 0 before year 1).
struct date {
  std::int64_t year = 0;
  int month = 1; // 1 to 12
  int day = 1;   // 1 to the month's length
};

// Days in month m of year y.
int monthdays(calendar cal, std::int64_t y, int m);

// The day number of a date: consecutive days have consecutive numbers.
// The date must exist in the calendar.
std::int64_t daynumber(calendar cal, const date &d);

// The date of a day number.
date dateof(calendar cal, std::int64_t day);

// "UNIT since DATE": the length of one unit in days and the reference
// instant as a day number and a fraction of that day.
struct timeunits {
  calendar cal = calendar::standard;
  double unitdays = 1.0; // days, hours, minutes or seconds, in days
  std::int64_t refday = 0;
  double refpart = 0.0; // of a day, from 0 up to 1
};

// Reads a `units` text "UNIT since DATE" for the calendar: UNIT one of
// days, hours, minutes, seconds (singular or plural, or their short forms
// d, h, hr, min, s, sec), DATE "Y-M-D" with an optional time of day
// "[T| ]h:m[:s[.f]]" and an optional zone (Z, UTC, GMT, +h[:mm], -h[:mm]).
// Returns the reason when it cannot.
std::optional<timeunits> parseunits(std::string_view units, calendar cal, std::string &why);

// The month index (12 x year + month - 1) of the month that the time value
// `t` falls in; nothing for a value that is not finite or too large.
std::optional<std::int64_t> monthof(const timeunits &u, double t);

// Year and month of a month index.
inline std::int64_t yearofmonth(std::int64_t m) { return m >= 0 ? m / 12 : -((-m + 11) / 12); }
inline int monthofmonth(std::int64_t m) { return static_cast<int>(m - 12 * yearofmonth(m)) + 1; }

} // namespace netcdf
