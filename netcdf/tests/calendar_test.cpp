// Day numbers and dates in the CF calendars, "UNIT since DATE", and the
// month a time value falls in.
#include "netcdf/calendar.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using netcdf::calendar;

// DaysFollowOneAnother walks just the calendars listed here, so a new calendar has to be added by
// hand to be walked day by day.
const calendar all[] = {calendar::standard, calendar::proleptic_gregorian,
                        calendar::julian,   calendar::noleap,
                        calendar::all_leap, calendar::day360};

TEST(Calendar, Names) {
  struct row {
    const char *name;
    std::optional<calendar> cal;
  } rows[] = {
      {"standard", calendar::standard},
      {"gregorian", calendar::standard},
      {"Gregorian", calendar::standard},
      {"proleptic_gregorian", calendar::proleptic_gregorian},
      {"julian", calendar::julian},
      {"noleap", calendar::noleap},
      {"365_day", calendar::noleap},
      {"all_leap", calendar::all_leap},
      {"366_day", calendar::all_leap},
      {"360_day", calendar::day360},
      {"none", std::nullopt},
      {"", std::nullopt},
  };
  // Case does not matter: gregorian and Gregorian both give the standard calendar. An unknown name
  // gives nullopt instead of falling back on a default.
  for (const row &r : rows) EXPECT_EQ(netcdf::calendarof(r.name), r.cal) << r.name;
}

// Every day from 1500 to 2100 has the next day number, and back.
TEST(Calendar, DaysFollowOneAnother) {
  for (calendar cal : all) {
    netcdf::date d{1500, 1, 1};
    // Only this first number is taken as it comes. From here the test counts n up itself, so both
    // conversions are held against one running count, whatever day the numbering starts from.
    std::int64_t n = netcdf::daynumber(cal, d);
    while (d.year < 2100) {
      const netcdf::date back = netcdf::dateof(cal, n);
      ASSERT_EQ(back.year, d.year);
      ASSERT_EQ(back.month, d.month);
      ASSERT_EQ(back.day, d.day);
      // The next date of the calendar.
      if (cal == calendar::standard && d.year == 1582 && d.month == 10 && d.day == 4) {
        // The day is set outright because the increment in the next condition is not reached on
        // this path.
        d.day = 15; // the Gregorian reform
      } else if (++d.day > netcdf::monthdays(cal, d.year, d.month)) {
        // The condition has already moved the day on: 31 December has become day 32, so it turns
        // into day 1 of month 13, and the next lines make that 1 January of the following year.
        d.day = 1;
        if (++d.month > 12) {
          d.month = 1;
          ++d.year;
        }
      }
      // The macro evaluates ++n once, so n moves on by one day together with d. The last date
      // checked is 1 January 2100, which ends the walk.
      ASSERT_EQ(netcdf::daynumber(cal, d), ++n) << d.year << "-" << d.month << "-" << d.day;
    }
  }
}

// The rows sit where the calendars disagree. 1900 is divisible by 100 but not by 400, so it is a
// leap year in the Julian calendar alone of the two; 1500 is still Julian in the standard
// calendar; and 1582 lost ten days to the reform, 365 - 10 = 355.
TEST(Calendar, YearLengths) {
  struct row {
    calendar cal;
    std::int64_t year;
    int days;
  } rows[] = {
      {calendar::standard, 1900, 365}, {calendar::standard, 2000, 366},
      {calendar::standard, 1500, 366}, {calendar::proleptic_gregorian, 1500, 365},
      {calendar::julian, 1900, 366},   {calendar::noleap, 2000, 365},
      {calendar::all_leap, 1999, 366}, {calendar::day360, 2000, 360},
      {calendar::standard, 1582, 355},
  };
  for (const row &r : rows) {
    const std::int64_t days =
        netcdf::daynumber(r.cal, {r.year + 1, 1, 1}) - netcdf::daynumber(r.cal, {r.year, 1, 1});
    EXPECT_EQ(days, r.days) << r.year;
  }
}

// The values lie at the edges of months. In 2000 the standard calendar reaches 1 March after 31 +
// 29 = 60 days, noleap after 59. From a reference at noon, 732 hours make 12 + 732 = 744 = 31 x
// 24, the first instant of February. With the offset +01:00 the reference is 23:00 UTC of the day
// before, so 31 days later is still January.
TEST(Calendar, MonthOfTimeValues) {
  struct row {
    const char *units;
    calendar cal;
    // Counted in the row's own unit from its reference date, and negative for times before it.
    double t;
    std::int64_t year;
    int month;
  } rows[] = {
      {"days since 2000-01-01", calendar::standard, 15.5, 2000, 1},
      {"days since 2000-01-01", calendar::standard, 31.0, 2000, 2},
      {"days since 2000-01-01", calendar::standard, 30.999, 2000, 1},
      {"days since 2000-01-01", calendar::standard, 60.0, 2000, 3},
      {"days since 2000-01-01", calendar::noleap, 59.0, 2000, 3},
      {"days since 2000-01-01", calendar::day360, 359.9, 2000, 12},
      {"days since 2000-01-01", calendar::day360, 360.0, 2001, 1},
      {"hours since 1990-01-01 00:00:00", calendar::noleap, 744.0, 1990, 2},
      {"hours since 1990-01-01T12:00", calendar::standard, 732.0, 1990, 2},
      {"minutes since 1990-01-01", calendar::standard, 44640.0, 1990, 2},
      {"seconds since 1970-01-01 00:00:00 UTC", calendar::standard, 2678400.0, 1970, 2},
      {"days since 1970-01-01 00:00:00 +01:00", calendar::standard, 31.0, 1970, 1},
      {"days since 1850-1-1", calendar::standard, -1.0, 1849, 12},
      {"d since 1582-10-04", calendar::standard, 1.0, 1582, 10},
      {"days since 1900-01-01", calendar::julian, 59.0, 1900, 2},
      // A midnight carried with a rounding error stays on its day.
      {"days since 2000-01-01", calendar::standard, 31.0 - 1e-9, 2000, 2},
  };
  for (const row &r : rows) {
    std::string why;
    const auto u = netcdf::parseunits(r.units, r.cal, why);
    // This has to be an ASSERT, since u is dereferenced on the next line.
    ASSERT_TRUE(u) << r.units << ": " << why;
    const auto m = netcdf::monthof(*u, r.t);
    ASSERT_TRUE(m) << r.units;
    EXPECT_EQ(netcdf::yearofmonth(*m), r.year) << r.units << " " << r.t;
    EXPECT_EQ(netcdf::monthofmonth(*m), r.month) << r.units << " " << r.t;
  }
}

// The unit is judged before the form of the rest: degC has no "since" either, yet the message is
// about the unit, which it quotes in lower case.
TEST(Calendar, UnitsThatAreRefused) {
  struct row {
    const char *units;
    const char *why;
  } rows[] = {
      {"months since 2000-01-01", "the time unit 'months' is not days, hours, minutes or seconds"},
      {"days after 2000-01-01", "the units are not \"UNIT since DATE\""},
      {"days since 2000-13-01", "the reference date is not a date Y-M-D"},
      {"days since 2001-02-29", "the reference date is not a day of its calendar"},
      {"days since 2000-01-01 25:00", "the reference time of day is not h:m[:s]"},
      {"days since 2000-01-01 00:00 local", "the units have more after the reference date"},
      {"degC", "the time unit 'degc' is not days, hours, minutes or seconds"},
  };
  for (const row &r : rows) {
    std::string why;
    EXPECT_FALSE(netcdf::parseunits(r.units, calendar::standard, why)) << r.units;
    EXPECT_EQ(why, r.why) << r.units;
  }
}

// A month index is 12 x year + month - 1, so 24131 is December 2010. Below zero the division has
// to round down: -1 is month 12 of year -1, where truncation would give month 0 of year 0.
TEST(Calendar, MonthIndices) {
  for (std::int64_t m : {-25, -13, -12, -1, 0, 1, 11, 12, 24131}) {
    // The identity alone would also accept a month outside 1 to 12 with a year to match; the two
    // bounds below leave one possible pair for each index.
    EXPECT_EQ(12 * netcdf::yearofmonth(m) + netcdf::monthofmonth(m) - 1, m);
    EXPECT_GE(netcdf::monthofmonth(m), 1);
    EXPECT_LE(netcdf::monthofmonth(m), 12);
  }
}

} // namespace
