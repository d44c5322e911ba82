// Queen's case neighbour search: the centre and the grid points one spacing
// away from it in one coordinate, the other, or both.
#pragma once

#include <cstdint>

#include "smoothing/settings.h"

namespace smoothing {

// coord   in   maxpts x 2 table, column by column: coord(j, 1) and
//              coord(j, 2) are the two coordinates of grid point j.
// npts    in   number of grid points; rows 1 to npts are searched.
// ig      in   grid index of the centre, 1 <= ig <= npts.
// nn      out  number of members found, the centre included, up to
//              maxnbr + 1: counting stops there, and nn = maxnbr + 1 says
//              that the neighbourhood does not fit the list.
// nbr     out  maxnbr entries: nbr(1..min(nn, maxnbr)) hold the members'
//              grid indices in ascending order (the centre among them, at
//              the place of its index); every other entry is 0.
// maxpts  in   row capacity (leading dimension) of coord.
// maxnbr  in   capacity of nbr.
// s       in   the grid: the neighbouring positions are X0 + D, X0 + (-D),
//              Y0 + D and Y0 + (-D) for D = s.spacing, each a single
//              precision sum. A coordinate matches such a value when it
//              equals it, or with s.tolerant when they differ by at most
//              tolerance(s) (|X - XP| <= T in single precision). With s.wrap
//              the first coordinate is a longitude in degrees: a row that
//              asks for X = XP also matches XP + (-360.0), one that asks for
//              XM also XM + 360.0, and each row still appends j at most once.
//              The defaults are the grid of spacing 0.5, matched exactly.
// A neighbourhood outgrows the list only when two grid points share a
// neighbouring position, or for coordinates so large that the spacing no
// longer shifts them and one point can match several rows. The list is
// never written past.
void queenscase(const float *coord, int npts, int ig, int &nn, int *nbr, int maxpts, int maxnbr,
                const settings &s = {});

// The number of members that the search above finds for the centre ig,
// counted to the end however many there are: for a report of a
// neighbourhood that does not fit its list. A scan of every grid point.
std::int64_t queenscount(const float *coord, int npts, int ig, int maxpts, const settings &s = {});

} // namespace smoothing
