// The waits that an interrupt cuts short, shared by the terminal and the
// window link.
#pragma once

#include <chrono>

namespace console {

using waitclock = std::chrono::steady_clock;

// How many interrupts have come since the console started. A wait given the
// count at its start ends at the next interrupt, even while an earlier one
// is pending.
unsigned interrupts_seen();

// What ended a wait.
enum class waited { ready, interrupted, timed_out };

// Waits until `fd` has one of `events` (or has ended or failed), an
// interrupt comes after the first `since`, or `until` passes. A negative
// `fd` waits for the interrupt or the time alone.
waited wait_for(int fd, short events, unsigned since,
                waitclock::time_point until = waitclock::time_point::max());

} // namespace console
