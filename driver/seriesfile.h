// The smoothed series file: stamped header lines and yearly records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "driver/yearrecord.h"
#include "recordio/item.h"

namespace driver {

// The year records of a monthly series as mondat writes them: put(items)
// is called with the year and its twelve values for each whole year in
// order, and the first nonzero code it returns ends the walk and is returned.
template <class Put> int eachyear(const float *series, int nmon, int iyr1, Put put) {
  yearrecord record;
  // Whole years only: a span whose months wrapped leaves a part year, which
  // is not written.
  for (std::int64_t k = 1; 12 * k <= nmon; ++k) {
    record.year = yearof(iyr1, k);
    std::copy_n(series + 12 * (k - 1), 12, record.months);
    if (int code = put(std::span<const recordio::ioitem>(record.items))) return code;
  }
  return 0;
}

// Writes a monthly series as one record per year under a format text.
// series  in  the monthly values, month 1 first; only months 1 to nmon are read.
// nmon    in  number of months to write: nmon / 12 records, none when
//             nmon < 12. The months of a part year (a count that is not a
//             multiple of 12, from a year span that wrapped) are not written.
// iyr1    in  the year of the first record; later records count on from it.
// maxyrs  in  the year capacity of series; it enters no computation.
// iunit   in  the unit to write to, already open.
// fmt     in  the record format text, one integer and twelve reals a record.
void mondat(const float *series, int nmon, int iyr1, int maxyrs, int iunit, std::string_view fmt);

// The length of the longest year record that mondat writes under the format
// text `fmt`, whatever the values (recordio::outputlength). Returns 0, or the
// code that the format or such a write meets: err_record_length when the
// record would be longer than recordio::max_record_length.
int yearrecordlength(std::string_view fmt, std::int64_t &longest);

// Stamps the label that names weighting option iopt into a 100-character
// header line: columns 69 to 89 for options 0 and 1, 67 to 89 for option 2;
// any other option leaves the line as it was read.
void stamplabel(char *header, int iopt);

} // namespace driver
