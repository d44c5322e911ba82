// Lines and records kept together, for statements whose items are edited
// apart from the unit (recordio/editapart.h) and moved many at a time
// (ioreadlines, iowriterecords and iowriteblocks in recordio/statements.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "recordio/record.h"

namespace recordio {

// Lines read whose ends are still to be found: the text from `from` to
// `to` holds lines first, first + 1, ..., each ended by its line feed.
struct linerun {
  std::size_t from;
  std::size_t to;
  std::size_t first;
};

// Texts one after another, each with its line end: what lines read from a
// unit (lineblock) and records finished for a unit (recordblock) share. It
// is made only as one of them: a sink's context must be the block it takes.
struct textblock {
  std::string text;
  std::vector<std::size_t> ends; // ends[i]: where text i ends

  std::size_t size() const { return ends.size(); }
  std::string_view at(std::size_t i) const {
    std::size_t from = i == 0 ? 0 : ends[i - 1];
    return std::string_view(text).substr(from, ends[i] - from);
  }
  void clear() {
    text.clear();
    ends.clear();
  }

protected:
  textblock() = default;
};

// Lines read from a unit (ioreadlines), each ended by a line feed. Lines
// read from a regular file may be followed in `text` by bytes of no line:
// storage kept for the next lines read into it.
struct lineblock : textblock {
  std::vector<linerun> uncut; // runs whose ends are yet to be found

  // Line i read, without its line end.
  std::string_view line(std::size_t i) const {
    std::string_view s = at(i);
    return s.substr(0, s.size() - 1);
  }
  // Characters of the lines read, without their line ends.
  std::size_t linechars() const { return (ends.empty() ? 0 : ends.back()) - ends.size(); }
  void clear() {
    textblock::clear();
    uncut.clear();
  }
  // Finds the ends of the lines of uncut[r].
  void cutrun(std::size_t r);
};

// Finished records as a unit writes them (iowriterecords, iowriteblocks),
// each with its line end unless "$" ran, and the statements they come from.
struct recordblock : textblock {
  std::vector<std::size_t> starts; // where each statement began, the count of records before
                                   // it (ascending; one may stand at size(), a statement that
                                   // failed before its first record)
  std::size_t plain = 0;           // the text before this holds no carriage return, as
                                   // appendrecord found when it appended them

  void clear() {
    textblock::clear();
    starts.clear();
    plain = 0;
  }
  // Marks the start of a statement whose records come next.
  void startstatement() { starts.push_back(ends.size()); }
};

// A record sink (recordio/editapart.h) that appends the finished record to
// the recordblock `context`, with a line end unless "$" ran. The thread that
// edits the records looks for carriage returns in them, so that the thread
// that writes them need not (`plain`).
int appendrecord(void *context, record &rec);

} // namespace recordio
