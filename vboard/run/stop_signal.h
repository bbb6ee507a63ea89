// SIGINT and SIGTERM end a run as a normal end does: the first one asks
// the run to stop at its next look (the session's millisecond tick), which
// finishes and closes every output and says so; a second one ends the
// process at once, with the same exit status (128 + the signal).
#pragma once

namespace vboard {

// Installs the handlers (once per process).
void catch_stop_signals();
// The signal that asked the run to stop, 0 while none has.
int stop_signal();
const char* stop_signal_name(int signal);  // "SIGINT", "SIGTERM"

}  // namespace vboard
