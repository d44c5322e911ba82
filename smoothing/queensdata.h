// Neighbour weights and the weighted mean series of one grid point.
#pragma once

#include "smoothing/settings.h"

namespace smoothing {

// mdata   in   12*maxyrs x maxpts table, column by column: mdata(i, j) is
//              month i of grid point j; rows 1 to nmon hold data.
// avg     out  avg(1..nmon): the weighted mean series of the centre; later
//              entries are left as they were.
// ig      in   grid index of the centre.
// nmon    in   number of months in every series, at most 12*maxyrs.
// nn      in   number of members in nbr, the centre included; at most
//              maxnbr.
// nbr     in   grid indices of the members, from queenscase.
// iopt    in   weighting option: 0 equal weights; 1 the Pearson correlation
//              of the member's series with the centre's; 2 its square. The
//              centre weighs 1.0 under every option, and under any other
//              option every other member weighs 0.0, so avg is the centre's
//              own series.
// maxyrs  in   year capacity: the columns of mdata are 12*maxyrs long.
// maxpts  in   column capacity of mdata; declares its extent only.
// maxnbr  in   capacity of nbr, raw and wgt.
// raw     out  raw(k): the weight of member nbr(k) before normalising.
// wgt     out  wgt(k): the weight of member nbr(k), normalised to sum to one.
// Only the first nn entries of raw and wgt are set (none past maxnbr).
// s       in   the grid's settings; with a missing-value code V = s.missing
//              (with none the result is that of the plain rules, bit for
//              bit):
//              - under options 1 and 2 each correlation runs over the
//                months at which neither the member nor the centre is
//                missing (pearsn_missing), and a member whose correlation is
//                NaN weighs 0.0;
//              - a month at which the centre is missing, or at which fewer
//                than s.min_members members (the centre among them) have a
//                value, is V in avg; otherwise the mean runs over the
//                members that are not missing, in list order, and when any
//                is missing that month it is divided by the sum of their
//                normalised weights, summed in the same order.
//              With s.anomalies, under options 1 and 2 each correlation is
//              that of the pair's anomalies over the months it keeps
//              (pearsn_anomalies, pearsn_anomalies_missing), and a member
//              whose correlation is NaN weighs 0.0; the mean is of the
//              values as they are.
// Correlations leave out as many leading months as grid point 1 holds the
// value -10.0 among its months 1 to 48 (those up to nmon). NaN and infinity
// are not guarded against: they flow into the weights and into avg. Nothing
// is kept from one call to the next, so calls for different centres may run
// at the same time. Scratch space for the correlations over kept months or
// of anomalies is taken per call: std::bad_alloc when there is none.
void queensdata(const float *mdata, float *avg, int ig, int nmon, int nn, const int *nbr, int iopt,
                int maxyrs, int maxpts, int maxnbr, float *raw, float *wgt,
                const settings &s = {});

// The leading months that every correlation leaves out: how many of the
// months 1 to 48 of grid point 1's series `first` (those up to nmon) hold
// the value -10.0.
int skippedmonths(const float *first, int nmon);

} // namespace smoothing
