#!/usr/bin/env python3
"""An independent model of the weights and means under --anomalies,
--missing and --min-members, in single precision.

Every value is a Python float holding a single-precision number; each
operation is done in double precision and rounded to single at once, which
gives the single-precision result for + - * / and the square root (a double
holds more than twice the bits of a single). Nothing here is shared with
the C++ library: the rules are written from the manual page.

    python3 smoothing/tests/model/anomalies.py

prints the expectations of the anomaly tables and of the floor on the
members in smoothing/tests/queensdata_test.cpp as C++ hex floats, and

    python3 smoothing/tests/model/anomalies.py example FOLDER OPTION FILE

smooths the bundled example in FOLDER (grid.coord, grid.monthly, 1981 to
1983 under (i5,12f7.2)) under --anomalies with weighting OPTION and checks
every year record of the smoothed series FILE against it.
"""

import math
import struct
import sys
from fractions import Fraction


def f32(x):
    """x rounded to the nearest single (NaN and infinities kept)."""
    if math.isnan(x) or math.isinf(x):
        return x
    return struct.unpack("f", struct.pack("f", x))[0]


def add(a, b):
    return f32(a + b)


def sub(a, b):
    return f32(a - b)


def mul(a, b):
    return f32(a * b)


def div(a, b):
    if b == 0.0:
        if a == 0.0 or math.isnan(a):
            return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return f32(a / b)


def sqrt(a):
    if math.isnan(a) or a < 0.0:
        return math.nan
    return f32(math.sqrt(a))


def hexf(v):
    """v as a C++ float literal: a double's hex form, which holds a single
    exactly, its trailing zeros dropped."""
    if math.isnan(v):
        return "nan"
    if math.isinf(v):
        return "inf" if v > 0 else "-inf"
    if v == 0.0:
        return "-0.0f" if math.copysign(1.0, v) < 0 else "0.0f"
    mantissa, exponent = float.hex(v).split("p")
    mantissa = mantissa.rstrip("0").rstrip(".")
    return mantissa + "p" + exponent + "f"


def pearsn(x, y):
    """r, a, b of the two passes, sums from 0.0 in ascending order."""
    n = len(x)
    sx = sy = 0.0
    for i in range(n):
        sx = add(x[i], sx)
        sy = add(y[i], sy)
    en = f32(float(n))
    xbar = div(sx, en)
    ybar = div(sy, en)
    sxx = syy = sxy = 0.0
    for i in range(n):
        dy = sub(y[i], ybar)
        dx = sub(x[i], xbar)
        syy = add(mul(dy, dy), syy)
        sxy = add(mul(dy, dx), sxy)
        sxx = add(mul(dx, dx), sxx)
    r = div(sxy, sqrt(mul(sxx, syy)))
    em = add(en, -1.0)
    b = mul(div(sqrt(div(syy, em)), sqrt(div(sxx, em))), r)
    a = sub(ybar, mul(b, xbar))
    return r, a, b


def anomalies(values, months):
    """Each value less its calendar month's mean over the values given:
    months[j] is the month number (from 1) of values[j]."""
    sums = {}
    counts = {}
    for v, i in zip(values, months):
        m = (i - 1) % 12
        sums[m] = add(v, sums.get(m, 0.0))
        counts[m] = counts.get(m, 0) + 1
    return [sub(v, div(sums[(i - 1) % 12], f32(float(counts[(i - 1) % 12]))))
            for v, i in zip(values, months)]


def correlation(x, y, first, missing, use_anomalies):
    """r of the pair over months first..len (from 1), the months where
    either is missing left out, on anomalies when asked."""
    kept = [i for i in range(first, len(x) + 1)
            if missing is None or (x[i - 1] != missing and y[i - 1] != missing)]
    xs = [x[i - 1] for i in kept]
    ys = [y[i - 1] for i in kept]
    if use_anomalies:
        xs = anomalies(xs, kept)
        ys = anomalies(ys, kept)
    return pearsn(xs, ys)


def smooth(series, ig, nbr, iopt, missing=None, use_anomalies=False, min_members=1):
    """raw, wgt, avg of centre ig (from 1) over the members nbr."""
    nmon = len(series[0])
    nskip = sum(1 for i in range(min(48, nmon)) if series[0][i] == -10.0)
    raw = []
    for j in nbr:
        if iopt == 0 or j == ig:
            w = 1.0
        else:
            r = correlation(series[j - 1], series[ig - 1], nskip + 1, missing, use_anomalies)[0]
            if math.isnan(r) and (missing is not None or use_anomalies):
                w = 0.0
            else:
                w = r if iopt == 1 else mul(r, r)
        raw.append(w)
    if iopt == 0:
        wsum = f32(float(len(nbr)))
    else:
        wsum = 0.0
        for w in raw:
            wsum = add(w, wsum)
    wgt = [div(w, wsum) for w in raw]
    avg = []
    for i in range(nmon):
        acc = 0.0
        sumw = 0.0
        present = 0
        for k, j in enumerate(nbr):
            v = series[j - 1][i]
            if missing is not None and v == missing:
                continue
            acc = add(mul(wgt[k], v), acc)
            sumw = add(wgt[k], sumw)
            present += 1
        if missing is not None and (series[ig - 1][i] == missing or present < min_members):
            avg.append(missing)
        elif present < len(nbr):
            avg.append(div(acc, sumw))
        else:
            avg.append(acc)
    return raw, wgt, avg


# The series of the tables: four grid points over three years, a seasonal
# cycle each with its own departures, every value a multiple of 1/64 so
# that the test states them exactly.
def cycle(m):
    return [2.5, 3.75, 7.0, 11.25, 15.5, 19.0, 21.25, 20.75, 17.0, 12.5, 7.25, 3.5][m]


def departures(j, nmon):
    out = []
    state = 17 * j + 5
    for i in range(nmon):
        state = (state * 1103515245 + 12345) % 2**31
        out.append(((state >> 16) % 161 - 80) / 64.0)
    return out


def tableseries(nmon):
    series = []
    for j in range(1, 5):
        d = departures(j, nmon)
        series.append([f32(cycle(i % 12) + d[i] * (1.0 + 0.5 * j)) for i in range(nmon)])
    return series


MISS = -999.0


def cases():
    """name, series, iopt, missing."""
    base = tableseries(36)
    out = []
    out.append(("correlated", base, 1, None))
    out.append(("correlated_squared", base, 2, None))
    seasonal = [list(s) for s in base]
    seasonal[2] = [f32(cycle(i % 12) * 2.0 - 1.0) for i in range(36)]
    out.append(("seasonal_cycle_only", seasonal, 1, None))
    oneyear = [s[:12] for s in base]
    out.append(("one_year", oneyear, 1, None))
    skip = [list(s) for s in base]
    skip[0][0:3] = [-10.0, -10.0, -10.0]
    out.append(("skip_3", skip, 1, None))
    gaps = [list(s) for s in base]
    for j, i in [(0, 4), (0, 16), (2, 5), (2, 6), (2, 30), (1, 10), (3, 0), (3, 12), (3, 24)]:
        gaps[j][i] = MISS
    out.append(("missing_months", gaps, 1, MISS))
    both = [list(s) for s in gaps]
    both[0][0:3] = [-10.0, -10.0, -10.0]
    out.append(("skip_and_missing", both, 2, MISS))
    # Calendar month 1 kept once only in member 4's pairs: its anomaly is 0.
    lone = [list(s) for s in base]
    lone[3][0] = MISS
    lone[3][12] = MISS
    out.append(("a_month_kept_once", lone, 1, MISS))
    return out


def holeseries():
    """Six months of a 3 x 3 neighbourhood whose grid points 3 and 7 are
    holes: months 1 to 5 have 7, 6, 4, 1 and 2 members with a value, and in
    month 6 the centre 5 is missing."""
    m = MISS
    months = {1: [1.5, 2.25, m, m, m, 4.0], 2: [3.0, m, m, m, 7.5, 1.0],
              4: [0.5, 1.25, 2.0, m, m, m], 5: [2.0, 4.5, 6.25, 8.0, 9.0, m],
              6: [7.0, 3.5, m, m, m, 2.0], 8: [4.25, 5.0, 1.75, m, m, m],
              9: [6.0, 0.75, 3.25, m, m, 5.5]}
    return [months.get(j, [0.0] * 6) for j in range(1, 10)]


def cpplist(values):
    return "{" + ", ".join(hexf(v) for v in values) + "}"


def series_text(series):
    return "{" + ",\n         ".join(cpplist(s) for s in series) + "}"


def main():
    print("// anomaly cases: name, iopt, missing, raw, wgt, avg (months 1 to 6)")
    for name, series, iopt, missing in cases():
        raw, wgt, avg = smooth(series, 2, [1, 2, 3, 4], iopt, missing, True)
        print(name, iopt, missing)
        print("  raw", cpplist(raw))
        print("  wgt", cpplist(wgt))
        print("  avg", cpplist(avg[:6]))
    print("// pearsn_anomalies of the base series 1 and 2 from month 4 (calendar month 3)")
    base = tableseries(36)
    for first in (1, 4):
        r, a, b = correlation(base[0], base[1], first, None, True)
        print(first, hexf(r), hexf(a), hexf(b))
    gaps = cases()[5][1]
    r, a, b = correlation(gaps[2], gaps[3], 1, MISS, True)
    print("missing 3,4:", hexf(r), hexf(a), hexf(b))
    print("// min_members on a 3 x 3 neighbourhood with holes at 3 and 7, centre 5, option 0")
    for n in (1, 2, 5, 9):
        print(n, cpplist(smooth(holeseries(), 5, [1, 2, 4, 5, 6, 8, 9], 0, MISS, False, n)[2]))


def nearest_single(text):
    """The single nearest to the decimal text, ties to even."""
    exact = Fraction(text.strip())
    guess = f32(float(exact))
    bits = struct.unpack("I", struct.pack("f", guess))[0]
    candidates = [struct.unpack("f", struct.pack("I", b))[0]
                  for b in (bits - 1, bits, bits + 1) if 0 <= b < 2**32]
    candidates = [c for c in candidates if not math.isnan(c) and not math.isinf(c)]
    best = min(candidates, key=lambda c: (abs(Fraction(c) - exact),
                                          struct.unpack("I", struct.pack("f", c))[0] & 1))
    return best


def fedit(v, w, d):
    """v under Fw.d as the manual page's number editing writes it: the
    value's first 8 significant digits generated by truncation from its
    scaled double, rounded half up at the last digit shown, and a negative
    value that shows as zero without its minus sign."""
    x = abs(v)
    if x == 0.0:
        digits, i = [0] * 8, 0
    else:
        q = math.frexp(x)[1] - 1  # 2^q <= x < 2^(q+1)
        s = (q * 19728) // 65536
        scaled = x / 10.0**s if s > 0 else x * 10.0**-s if s < 0 else x
        i = s + 1
        if scaled >= 10.0:
            scaled /= 10.0
            i += 1
        exact = Fraction(scaled)
        digits = []
        for _ in range(8):
            digit = int(exact)
            digits.append(digit)
            exact = (exact - digit) * 10
    n = i + d  # significant digits shown
    if n < 0:
        digits, i = [0] * 8, 0
    elif n < 8:
        r = n  # the digit after the last one shown, from 0
        up = digits[r] >= 5
        digits = digits[:r] + [0] * (8 - r)
        k = r - 1
        while up and k >= 0:
            digits[k] += 1
            up = digits[k] == 10
            if up:
                digits[k] = 0
            k -= 1
        if up:  # carried out of the first digit
            digits = [1] + [0] * 7
            i += 1
    # The digits before and after the point, those past the 8th as 0.
    whole = "".join(str(digits[k]) if 0 <= k < 8 else "0" for k in range(i)) or "0"
    frac = "".join(str(digits[k]) if 0 <= k < 8 else "0" for k in range(i, i + d))
    if i < 0:
        frac = ("0" * -i + "".join(map(str, digits)))[:d].ljust(d, "0")
    text = whole.lstrip("0") or "0"
    text = text + "." + frac
    if v < 0 and any(c not in "0." for c in text):
        text = "-" + text
    return text.rjust(w) if len(text) <= w else "*" * w


def neighbourhood(coords, ig):
    """The members of centre ig (from 1) on a grid of spacing 0.5, matched
    exactly: the eight rows in order, every grid point in ascending order."""
    x0, y0 = coords[ig - 1]
    xp, xm, yp, ym = add(x0, 0.5), add(x0, -0.5), add(y0, 0.5), add(y0, -0.5)
    rows = [(x0, ym), (x0, yp), (xp, y0), (xm, y0), (xp, ym), (xp, yp), (xm, ym), (xm, yp)]
    members = []
    for j, (x, y) in enumerate(coords, start=1):
        if j == ig:
            members.append(j)
        else:
            members.extend(j for (rx, ry) in rows if x == rx and y == ry)
    return members


def example(folder, option, golden):
    coords = []
    with open(folder + "/grid.coord") as f:
        for line in f:
            if line.strip():
                a, b = line.split()[:2]
                coords.append((nearest_single(a), nearest_single(b)))
    years = 3
    series = []
    with open(folder + "/grid.monthly") as f:
        lines = f.read().split("\n")
    for p in range(len(coords)):
        block = lines[p * (years + 1) + 1:(p + 1) * (years + 1)]
        series.append([nearest_single(rec[5 + 7 * k:12 + 7 * k]) for rec in block
                       for k in range(12)])
    with open(golden) as f:
        written = f.read().split("\n")
    wrong = 0
    for ig in range(1, len(coords) + 1):
        members = neighbourhood(coords, ig)
        avg = smooth(series, ig, members, option, None, True)[2]
        for y in range(years):
            want = "%5d" % (1981 + y) + "".join(fedit(v, 7, 2) for v in avg[12 * y:12 * y + 12])
            got = written[(ig - 1) * (years + 1) + 1 + y]
            if got != want:
                wrong += 1
                print("grid point %d, year %d:\n  file  %s\n  model %s" % (ig, 1981 + y, got, want))
    print("%d grid points, %d year records differ" % (len(coords), wrong))
    return 1 if wrong else 0


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "example":
        sys.exit(example(sys.argv[2], int(sys.argv[3]), sys.argv[4]))
    main()
