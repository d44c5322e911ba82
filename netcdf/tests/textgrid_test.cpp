// Points of a coordinate file laid on an evenly spaced grid, or kept as a list.
#include "netcdf/textgrid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One call of gridof and all it should return. When gridded is false, lon and lat repeat x and y,
// and cell counts up from 0.
struct row {
  const char *what;
  std::vector<float> x, y;
  float d;
  bool gridded;
  std::vector<float> lon, lat;
  std::vector<std::size_t> cell;
};

TEST(TextGrid, GriddedOrPoints) {
  // The last row shows the limit on the box: 0 to 500 in steps of 0.5 makes 1001 x 1001 cells,
  // while two points allow 4 x 2 + 64 = 72. In the row that is off the grid, 1.001 is 0.001 from
  // step 2, twice the tolerance of 0.0005.
  const row rows[] = {
      {"complete 2 x 2, rows of x",
       {10.25f, 10.75f, 10.25f, 10.75f},
       {45.25f, 45.25f, 45.75f, 45.75f},
       0.5f,
       true,
       {10.25f, 10.75f},
       {45.25f, 45.75f},
       {0, 1, 2, 3}},
      {"columns first, a hole",
       {1.0f, 1.0f, 2.0f},
       {5.0f, 6.0f, 5.0f},
       1.0f,
       true,
       {1.0f, 2.0f},
       {5.0f, 6.0f},
       {0, 2, 1}},
      {"a column without points takes the smallest plus its steps",
       {0.1f, 0.3f},
       {7.0f, 7.0f},
       0.1f,
       true,
       {0.1f, 0.2f, 0.3f},
       {7.0f},
       {0, 2}},
      {"0.1 steps that single precision misses by an ulp",
       {10.35f, 10.45f, 10.55f},
       {1.0f, 1.0f, 1.0f},
       0.1f,
       true,
       {10.35f, 10.45f, 10.55f},
       {1.0f},
       {0, 1, 2}},
      {"off the grid by more than d / 1000",
       {0.0f, 0.5f, 1.001f},
       {0.0f, 0.0f, 0.0f},
       0.5f,
       false,
       {0.0f, 0.5f, 1.001f},
       {0.0f, 0.0f, 0.0f},
       {0, 1, 2}},
      {"two points in one cell",
       {0.0f, 0.0f},
       {0.0f, 0.0f},
       0.5f,
       false,
       {0.0f, 0.0f},
       {0.0f, 0.0f},
       {0, 1}},
      {"a box far larger than the points",
       {0.0f, 500.0f},
       {0.0f, 500.0f},
       0.5f,
       false,
       {0.0f, 500.0f},
       {0.0f, 500.0f},
       {0, 1}},
  };
  for (const row &r : rows) {
    const netcdf::textgrid g =
        netcdf::gridof(r.x.data(), r.y.data(), r.x.size(), r.d, r.d / 1000.0f);
    EXPECT_EQ(g.gridded, r.gridded) << r.what;
    // Exact equality of floats holds since axis values are copied from the points; the one
    // computed value, 0.2f, is 0.1f doubled, which is exact.
    EXPECT_EQ(g.lon, r.lon) << r.what;
    EXPECT_EQ(g.lat, r.lat) << r.what;
    EXPECT_EQ(g.cell, r.cell) << r.what;
  }
}

} // namespace
