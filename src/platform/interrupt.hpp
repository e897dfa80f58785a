// SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE in the middle of work that
// must clean up after itself (a download, a self-update, a changed terminal
// mode). A signal that was ignored when velmor started stays ignored.
//
// While an InterruptGuard lives, these signals no longer end the process at
// once. The handler only does what is safe inside a signal handler: it notes
// the signal, ends the child program being waited for, and puts a saved
// terminal mode back. The code that was waiting then calls
// throw_if_interrupted(), the exception unwinds through every clean-up on the
// way (temporary files, private directories, locks), and the entry point
// ends the process as the signal would have, with end_by_signal().
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <iterator>

namespace velmor {

// The signals that work which cleans up after itself takes over. SIGPIPE
// too: a reader that went away (velmor ... | head -1) in the middle of a
// download is a reason to stop, not to leave a temporary file behind.
inline constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// All of cleanup_signals as one set, for a handler's mask or for holding
// them back.
sigset_t cleanup_signal_set();

// Gives each of cleanup_signals a handler, and the previous one back
// later. A signal that was ignored stays ignored: nohup, or a shell's
// background job, asked for that.
class TakenSignals {
 public:
  void take(void (*handler)(int));
  void give_back();

 private:
  struct sigaction previous_[std::size(cleanup_signals)];
  bool taken_[std::size(cleanup_signals)] = {};
};

// Thrown by throw_if_interrupted(); caught only by the entry point.
struct Interrupted {
  int signal;
};

class InterruptGuard {
 public:
  InterruptGuard();   // the first guard installs the handlers
  ~InterruptGuard();  // the last one puts the previous handlers back
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// The child the handler ends (with SIGTERM) when a signal arrives; 0 for none.
void watch_child(pid_t pid);

// The terminal mode the handler puts back on standard input at once; null
// for none. The pointed-to mode must outlive the watch.
void watch_terminal(const termios* saved);

// The signal that arrived while a guard lived, or 0.
int pending_interrupt();

// Throws Interrupted when a signal has arrived.
void throw_if_interrupted();

// Ends the process as the signal's default action does. The entry point
// calls it for an Interrupted, and after any other exception when
// pending_interrupt() is set.
[[noreturn]] void end_by_signal(int signal);

}  // namespace velmor
