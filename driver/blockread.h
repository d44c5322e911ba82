// Reading the coordinate file and the monthly data file on several
// threads, block by block.
#pragma once

#include <cstddef>
#include <vector>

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

// Reads coordinate pairs from the regular file on `unit` into `xs` and `ys`
// as the list-directed reads of readcoords take them, for as long as every
// line holds one read's values alone: the lines are cut on this thread a
// block at a time and decoded on `threads` threads while the next block is
// cut. At the first line that does not (its values go on in the next line,
// are null or cut short by a slash, or do not convert) the file is read
// again up to that line, so that the reads go on from there one by one.
// Returns 0, the unit standing where the next read begins, or the code that
// stopped the line after the last pair held, for the caller to settle as
// that read's (iosettle). Reads nothing and returns 0 for a file that is not
// a regular file. On one thread each block is cut and then decoded in turn.
int readcoords_blocks(std::vector<float> &xs, std::vector<float> &ys, int unit, int threads);

} // namespace driver
