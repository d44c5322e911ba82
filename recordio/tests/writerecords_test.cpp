// Blocks of records written at once (iowriterecords) against the same
// records written one at a time: the same bytes in the file at every step,
// the same line count, and the same record where a failing write stops.
#include "recordio/statements.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "recordio/blocks.h"
#include "recordio/internal/connection.h"
#include "recordio/internal/files.h"
#include "recordio/internal/record_edit.h"
#include "recordio/internal/units.h"
#include "recordio/iocodes.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace {

using namespace recordio;
using testsupport::readfile;
using testsupport::tempdir;

constexpr int bulkunit = 30;
constexpr int singleunit = 31;
constexpr int blocksunit = 32;

// Records with their line ends; a statement begins at each index of `starts`.
recordblock block(const std::vector<std::string> &records, const std::vector<std::size_t> &starts) {
  recordblock b;
  for (const std::string &r : records) {
    b.text += r;
    b.ends.push_back(b.text.size());
  }
  b.starts = starts;
  return b;
}

// Records of `n` bytes each, their line end the last, numbered from `first`.
std::vector<std::string> sized(int count, std::size_t n, int first = 0) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    std::string r = std::to_string(first + i) + ' ';
    r.resize(n - 1, 'x');
    out.push_back(r + '\n');
  }
  return out;
}

// Writes `b` record by record, as a unit took a block before.
int onebyone(int unit, const recordblock &b, std::size_t &stopped) {
  connection *c = findunit(unit);
  for (stopped = 0; stopped < b.size(); ++stopped) {
    if (int code = writerecord(*c, b.at(stopped), false)) return code;
  }
  return 0;
}

std::vector<recordblock> blocksof(const std::vector<std::vector<std::string>> &parts) {
  std::vector<recordblock> out;
  for (const auto &p : parts) out.push_back(block(p, {0}));
  return out;
}

// The same records as edited ones, appended by appendrecord, which notes
// how far they hold no carriage return.
recordblock edited(const std::vector<std::string> &records) {
  recordblock b;
  record rec;
  b.startstatement();
  for (const std::string &r : records) {
    record_begin_output(rec);
    if (r.size() > 1) record_put(rec, std::string_view(r).substr(0, r.size() - 1));
    appendrecord(&b, rec);
  }
  return b;
}

// How far appended records hold no carriage return: up to the first
// record that holds one, and from nothing again once the block is cleared.
TEST(WriteRecords, PlainPartOfEditedRecords) {
  recordblock b = edited({"ab\n", "cd\n"});
  EXPECT_EQ(b.plain, b.text.size());
  b = edited({"ab\n", "c\rd\n", "ef\n"});
  EXPECT_EQ(b.plain, 3u);
  b.clear();
  EXPECT_EQ(b.plain, 0u);
}

// Blocks written one after another, through the buffer's edges.
TEST(WriteRecords, SameBytesAndLinesAsOneByOne) {
  std::vector<std::string> mixed = sized(3, 90);
  mixed.push_back(std::string(20000, 'L') + '\n'); // more than two buffers
  mixed.push_back("\n");
  mixed.push_back("left open "); // a record of "$"
  mixed.push_back("");           // an empty one of "$"
  mixed.push_back("then closed\n");
  std::vector<std::string> withcr = sized(100, 100);
  withcr[50] = "carriage\r return\r\n";
  std::vector<std::string> atedge = sized(100, 100); // bytes 8191 and 8192 dropped
  atedge[81][91] = '\r';
  atedge[81][92] = '\r';
  atedge[90] = "\r\n";
  const struct {
    const char *name;
    std::vector<recordblock> blocks;
  } cases[] = {
      {"small records over several buffers", blocksof({sized(300, 100), sized(7, 100, 300)})},
      {"a buffer filled exactly, then more", blocksof({sized(64, 128), sized(64, 128, 64)})},
      {"blocks of whole buffers", blocksof({sized(128, 128), sized(192, 128, 128), sized(3, 100)})},
      {"long and empty records", blocksof({mixed, sized(5, 90)})},
      {"a carriage return in one record", blocksof({withcr, sized(90, 100)})},
      {"carriage returns at the buffer's edge", blocksof({atedge, sized(90, 100)})},
      {"blocks without records", blocksof({{}, sized(3, 10), {}})},
      {"edited records, a carriage return in one", {edited(withcr), edited(atedge)}},
  };
  for (const auto &c : cases) {
    tempdir dir;
    ASSERT_EQ(connectfile(bulkunit, dir.file("bulk"), true, default_createmode), 0);
    ASSERT_EQ(connectfile(singleunit, dir.file("single"), true, default_createmode), 0);
    ASSERT_EQ(connectfile(blocksunit, dir.file("blocks"), true, default_createmode), 0);
    std::vector<const recordblock *> all;
    for (const recordblock &b : c.blocks) all.push_back(&b);
    std::size_t block = 99;
    std::size_t at = 99;
    EXPECT_EQ(iowriteblocks(blocksunit, all, block, at), 0) << c.name;
    EXPECT_EQ(block, all.size()) << c.name;
    for (const recordblock &b : c.blocks) {
      std::size_t stopped = 99;
      std::size_t single = 0;
      EXPECT_EQ(iowriterecords(bulkunit, b, &stopped), 0) << c.name;
      EXPECT_EQ(onebyone(singleunit, b, single), 0) << c.name;
      EXPECT_EQ(stopped, b.size()) << c.name;
      EXPECT_EQ(readfile(dir.file("bulk")), readfile(dir.file("single")))
          << c.name << ": the buffer written out at another point";
      EXPECT_EQ(ioroom(bulkunit), ioroom(singleunit)) << c.name;
      EXPECT_EQ(findunit(bulkunit)->line, findunit(singleunit)->line) << c.name;
    }
    EXPECT_EQ(readfile(dir.file("blocks")), readfile(dir.file("single")))
        << c.name << ": the blocks at once wrote out another part";
    EXPECT_EQ(ioroom(blocksunit), ioroom(singleunit)) << c.name;
    EXPECT_EQ(findunit(blocksunit)->line, findunit(singleunit)->line) << c.name;
    EXPECT_EQ(disconnect(*findunit(bulkunit)), 0);
    EXPECT_EQ(disconnect(*findunit(singleunit)), 0);
    EXPECT_EQ(disconnect(*findunit(blocksunit)), 0);
    EXPECT_EQ(readfile(dir.file("bulk")), readfile(dir.file("single"))) << c.name;
  }
}

// What a run that meets a failing write keeps: the code, the record, the
// line the report names, the file's bytes.
struct failed {
  std::string outcome;
  std::string file;
};

// How the blocks are written: one record at a time, a block at a time, or
// all blocks in one call.
enum class writing { onebyone, atonce, blocks };

// In a child under a file-size limit of `limit` bytes: writes `blocks` to a
// new file on `unit` in the way `how`, until one fails.
failed writeunderlimit(const std::vector<recordblock> &blocks, long limit, writing how) {
  tempdir dir;
  const std::string path = dir.file("out");
  const std::string note = dir.file("note");
  testsupport::run([&] {
    console::start();
    const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    if (::setrlimit(RLIMIT_FSIZE, &size) != 0) std::_Exit(100);
    const int unit = how == writing::onebyone ? singleunit : bulkunit;
    if (connectfile(unit, path, true, default_createmode) != 0) std::_Exit(101);
    // A statement of no records begins the unit's first line: the line a
    // failure names does not depend on the statements of a test run before.
    recordblock none;
    none.startstatement();
    if (iowriterecords(unit, none) != 0) std::_Exit(102);
    std::string text;
    auto stoppedat = [&](std::size_t k, std::size_t stopped, int code) {
      iosettle(code, "WRITE", unit, true, false);
      text = "block " + std::to_string(k) + " record " + std::to_string(stopped) + " code " +
             std::to_string(code) + " line " + std::to_string(iolastfailure().line);
    };
    if (how == writing::blocks) {
      std::vector<const recordblock *> all;
      for (const recordblock &b : blocks) all.push_back(&b);
      std::size_t k = 0;
      std::size_t stopped = 0;
      if (int code = iowriteblocks(unit, all, k, stopped)) stoppedat(k, stopped, code);
    }
    for (std::size_t k = 0; how != writing::blocks && k < blocks.size(); ++k) {
      std::size_t stopped = 0;
      const int code = how == writing::atonce ? iowriterecords(unit, blocks[k], &stopped)
                                              : onebyone(unit, blocks[k], stopped);
      if (code == 0) continue;
      stoppedat(k, stopped, code);
      break;
    }
    std::FILE *f = std::fopen(note.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    std::_Exit(0);
  });
  return {readfile(note), readfile(path)};
}

TEST(WriteRecords, FailingWriteStopsAtTheSameRecord) {
  // Statements of three records each, but for a first of one.
  std::vector<std::size_t> starts{0};
  for (std::size_t s = 1; s < 200; s += 3) starts.push_back(s);
  std::vector<std::string> first = sized(200, 100);
  first[10][5] = '\r';
  first[163][40] = '\r';
  // A last block with no carriage return goes out several buffers at a time.
  const std::vector<recordblock> blocks = {
      block(first, starts), block(sized(200, 100, 200), starts), block(sized(400, 100, 400), {0})};
  for (long limit :
       {50L, 8192L, 8250L, 16384L, 20001L, 24600L, 40960L, 41000L, 49152L, 57400L, 70000L}) {
    const failed single = writeunderlimit(blocks, limit, writing::onebyone);
    EXPECT_NE(single.outcome, "") << limit;
    for (writing how : {writing::atonce, writing::blocks}) {
      const failed bulk = writeunderlimit(blocks, limit, how);
      EXPECT_EQ(bulk.outcome, single.outcome) << limit;
      EXPECT_TRUE(bulk.file == single.file)
          << limit << ": " << bulk.file.size() << " bytes against " << single.file.size();
    }
  }
}

// An interrupt that waits is seen when the buffer is written out, after the
// record in progress: only whole records are left, and a block that fits in
// the buffer goes whole. A record in progress that spans several buffers is
// finished buffer by buffer, and nothing after it goes out.
TEST(WriteRecords, InterruptLeavesWholeRecords) {
  std::vector<std::string> longone = sized(61, 100);
  longone.push_back(std::string(20000, 'L') + '\n');
  for (const std::string &r : sized(100, 100, 62)) longone.push_back(r);
  const struct {
    const char *name;
    std::vector<std::string> records; // the first buffer goes out in the 62nd
  } cases[] = {{"records of 100 bytes", sized(200, 100)}, {"a long record in progress", longone}};
  for (const auto &c : cases) {
    tempdir dir;
    auto r = testsupport::run([&] {
      console::start();
      if (connectfile(bulkunit, dir.file("out"), true, default_createmode) != 0) std::_Exit(100);
      std::raise(SIGINT);
      std::size_t stopped = 0;
      const recordblock fits = block(sized(20, 100), {0});
      if (iowriterecords(bulkunit, fits, &stopped) != 0 || stopped != 20) std::_Exit(101);
      const recordblock more = block(c.records, {0});
      if (iowriterecords(bulkunit, more, &stopped) != io_interrupted) std::_Exit(102);
      if (stopped != 62) std::_Exit(103);
      closefiles();
      std::_Exit(0);
    });
    EXPECT_EQ(r.status, 0) << c.name;
    std::string expected;
    for (const std::string &s : sized(20, 100)) expected += s;
    for (std::size_t i = 0; i < 62; ++i) expected += c.records[i];
    EXPECT_TRUE(readfile(dir.file("out")) == expected)
        << c.name << ": " << readfile(dir.file("out")).size() << " bytes against "
        << expected.size();
  }
}

// The console takes a block in one write; one that fails partway stops at
// the record that held the first byte not shown, as record by record.
TEST(WriteRecords, ConsoleFailsAtTheSameRecord) {
  const std::vector<std::string> records = sized(40, 50);
  const recordblock lines = block(records, {0});
  // The same records in blocks of 7, and an empty block among them.
  std::vector<recordblock> parts;
  for (std::size_t k = 0; k < records.size(); k += 7) {
    const auto from = records.begin() + static_cast<std::ptrdiff_t>(k);
    const auto to = records.begin() + static_cast<std::ptrdiff_t>(std::min(k + 7, records.size()));
    parts.push_back(block({from, to}, {0}));
    if (k == 14) parts.emplace_back();
  }
  for (long limit : {1L, 500L, 1025L, 1999L}) {
    std::string seen[3];
    for (int way : {0, 1, 2}) {
      const bool atonce = way == 1;
      tempdir dir;
      const std::string shown = dir.file("shown");
      auto r = testsupport::run([&] {
        const int fd = ::open(shown.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) std::_Exit(100);
        console::start();
        const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0) std::_Exit(101);
        std::size_t stopped = 0;
        int code = 0;
        if (way == 2) {
          std::vector<const recordblock *> all;
          for (const recordblock &b : parts) all.push_back(&b);
          std::size_t k = 0;
          code = iowriteblocks(star, all, k, stopped);
          for (std::size_t b = 0; b < k; ++b) stopped += parts[b].size();
        } else {
          code = atonce ? iowriterecords(star, lines, &stopped) : onebyone(star, lines, stopped);
        }
        std::_Exit(code == EFBIG ? static_cast<int>(stopped) : 120);
      });
      seen[way] = std::to_string(r.status) + ": " + readfile(shown);
    }
    EXPECT_EQ(seen[1], seen[0]) << limit;
    EXPECT_EQ(seen[2], seen[0]) << limit << ", in blocks";
    EXPECT_EQ(seen[1].substr(0, seen[1].find(':')), std::to_string(limit / 50)) << limit;
  }
}

} // namespace
