// The end of the process, where every end of the run arrives.
#include "recordio/statements.h"

#include <cstdlib>

namespace recordio {

void ioexit(int status) { std::exit(status); }

} // namespace recordio
