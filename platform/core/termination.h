#pragma once
// The system asking the program to end: SIGTERM (a logout, a shutdown, `kill`) and SIGHUP
// (the session or terminal it ran in went). By default either ends the process at once, in
// the middle of whatever it did; a program that should end as when its user closes it
// says here what to do instead.
#include <functional>

namespace platform {

// From now on each SIGTERM and SIGHUP calls `request` instead of ending the process: on a
// thread of the platform's own (never inside the signal handler), so it may post messages
// but not touch windows. Called again, it replaces the request. The thread ends with the
// others (EndPlatformThreads), and the two signals then end the process as by default again.
void OnTerminationSignal(std::function<void()> request);

}  // namespace platform
