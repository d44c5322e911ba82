// Reading the monthly data file on several threads, block by block.
#pragma once

#include <cstddef>

#include "driver/gridstore.h"
#include "driver/runnotes.h"

namespace driver {

// The characters of text a block of lines or records may hold while the
// store holds `tables` bytes: a small part of it, so that the blocks in
// flight stay within a fraction of the store.
std::size_t blockbytes(std::size_t tables);

// The bytes of the store's tables in use: coordinates, header lines and
// monthly values.
std::size_t tablebytes(const gridstore &g);

// Reads the monthly data file on `unit` as readmonthly does: the same
// values, notes and progress, and for a short or damaged file the same
// first failure in file order with the same report. The lines are cut on
// this thread a block at a time and decoded on `threads` threads while the
// next block is cut. Returns false, having read nothing, when the record
// format can take other than exactly one line per read or does not parse
// (the statements then meet it).
bool readmonthly_blocks(gridstore &g, runnotes &notes, int unit, int threads);

} // namespace driver
