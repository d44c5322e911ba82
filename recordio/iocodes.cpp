// The message of each numbered I/O error code.
#include "recordio/iocodes.h"

namespace recordio {

// Looks the code up in a switch over plain int, so a new enumerator without a case here compiles
// quietly and comes back as nullptr, just as a system error number does. The texts are string
// literals: they last for the whole run and are not to be freed.
const char *iomessage(int code) {
  switch (code) {
  case err_not_open_read: return "File not open for read";
  case err_not_open_write: return "File not open for write";
  case err_no_buffer: return "Buffer allocation failed";
  case err_format: return "Error in format string";
  case err_repeat_count: return "Illegal repeat count";
  case err_hollerith: return "Hollerith count exceeds remaining format string";
  case err_no_open_paren: return "Format string missing opening (";
  case err_unmatched_parens: return "Format string has unmatched parens";
  case err_unmatched_quotes: return "Format string has unmatched quotes";
  case err_nonrepeatable: return "Non-repeatable format descriptor";
  case err_end_of_file: return "Attempt to read past end of file";
  case err_open_specifier: return "Bad file specification";
  case err_group_overflow: return "Format group table overflow";
  case err_numeric_input: return "Illegal character in numeric input";
  case err_type_mismatch: return "Variable type or size does not match edit descriptor";
  case err_file_in_use: return "File is in use by another run";
  case err_file_of_this_run: return "File is in use by this run";
  // The limit is spelled out in the text, so it does not follow a change of max_record_length.
  case err_record_length: return "Record longer than 1048576 characters";
  // Also reached by io_ok (0) and io_interrupted (20000), so nullptr alone does not prove a system
  // error.
  default: return nullptr;
  }
}

} // namespace recordio
