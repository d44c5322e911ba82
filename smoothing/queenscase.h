// Queen's case neighbour search: the centre and the grid points half a cell
// away from it in one coordinate, the other, or both.
#pragma once

#include "smoothing/settings.h"

namespace smoothing {

// coord   in   maxpts x 2 table, column by column: coord(j, 1) and
//              coord(j, 2) are the two coordinates of grid point j.
// npts    in   number of grid points; rows 1 to npts are searched.
// ig      in   grid index of the centre, 1 <= ig <= npts.
// nn      out  number of members found, the centre included. Every match
//              counts, also those past maxnbr.
// nbr     out  maxnbr entries: nbr(1..min(nn, maxnbr)) hold the members'
//              grid indices in ascending order (the centre among them, at
//              the place of its index); every other entry is 0.
// maxpts  in   row capacity (leading dimension) of coord.
// maxnbr  in   capacity of nbr.
// A neighbourhood outgrows the list only when two grid points share a
// neighbouring position, or for coordinates of magnitude 8388608 or more,
// where 0.5 no longer shifts them and one point can match several rows. The
// list is never written past: the surplus is counted in nn but not stored,
// and a caller that finds nn > maxnbr knows the list is incomplete.
void queenscase(const float *coord, int npts, int ig, int &nn, int *nbr, int maxpts, int maxnbr);

// The same search on the grid that s describes: the neighbouring positions
// are X0 + D, X0 + (-D), Y0 + D and Y0 + (-D) for D = s.spacing, each a
// single-precision sum. With s.wrap the first coordinate is a longitude in
// degrees: a row that asks for X = XP also matches XP + (-360.0), one that
// asks for XM also XM + 360.0, and each row still appends j at most once.
// The default settings give the result of the call above.
void queenscase(const float *coord, int npts, int ig, int &nn, int *nbr, int maxpts, int maxnbr,
                const settings &s);

} // namespace smoothing
