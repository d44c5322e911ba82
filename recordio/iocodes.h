// Numbered I/O error codes and their messages.
#pragma once

namespace recordio {

// Codes below 10000 are the operating system's error numbers.
enum iocode : int {
  io_ok = 0,
  err_not_open_read = 10000,
  err_not_open_write = 10001,
  err_no_buffer = 10004,
  err_format = 10006,
  err_repeat_count = 10007,
  err_hollerith = 10008,
  err_no_open_paren = 10009,
  err_unmatched_parens = 10010,
  err_unmatched_quotes = 10011,
  err_nonrepeatable = 10012,
  err_end_of_file = 10013,
  err_open_specifier = 10014, // an open refused: no file name (or one that holds a NUL), a
                              // status other than OLD and UNKNOWN, or the console unit
  err_group_overflow = 10015,
  err_numeric_input = 10016,
  err_type_mismatch = 10022,
  err_file_in_use = 10030,
  err_file_of_this_run = 10031, // an output that is another file of the run: an input, say
  err_record_length = 10032,
  // Not an error: an interrupt signal asked the run to end. The unit layer
  // hands it up; the statements end the run with it, and it is never reported.
  io_interrupted = 20000,
};

// The message of a numbered I/O error, or nullptr for an operating-system error number.
const char *iomessage(int code);

} // namespace recordio
