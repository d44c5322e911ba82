// The wait for input that an interrupt cuts short, shared by the terminal
// and the window link.
#pragma once

namespace console {

// Waits until `fd` has something to read (or has ended) or an interrupt has
// come. False: look at interrupt_signal() again.
bool wait_readable(int fd);

} // namespace console
