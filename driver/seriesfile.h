// The smoothed series file: stamped header lines and yearly records.
#pragma once

#include <string_view>

namespace driver {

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

// Stamps the label that names weighting option iopt into a 100-character
// header line: columns 69 to 89 for options 0 and 1, 67 to 89 for option 2;
// any other option leaves the line as it was read.
void stamplabel(char *header, int iopt);

} // namespace driver
