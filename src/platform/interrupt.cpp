#include "platform/interrupt.hpp"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <iterator>

namespace velmor {

namespace {

// SIGPIPE too: a reader that went away (velmor ... | head -1) in the middle
// of a download is a reason to stop, not to leave a temporary file behind.
constexpr int caught_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

volatile sig_atomic_t pending = 0;
volatile sig_atomic_t child = 0;
const termios* volatile terminal_mode = nullptr;
int guards = 0;
struct sigaction previous[std::size(caught_signals)];
bool handled[std::size(caught_signals)];  // false: ignored when the first guard came, and left so

void on_signal(int signal) {
  if (pending == 0) pending = signal;
  if (const termios* mode = terminal_mode) tcsetattr(STDIN_FILENO, TCSANOW, mode);
  if (pid_t pid = child; pid > 0) kill(pid, SIGTERM);
}

}  // namespace

// No SA_RESTART: a blocking read, poll or wait returns with EINTR, so the
// waiting code sees the signal at once. A signal that was ignored stays
// ignored: nohup, or a shell's background job, asked for that.
InterruptGuard::InterruptGuard() {
  if (guards++ > 0) return;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (int s : caught_signals) sigaddset(&action.sa_mask, s);
  for (size_t k = 0; k < std::size(caught_signals); ++k) {
    sigaction(caught_signals[k], nullptr, &previous[k]);
    handled[k] = previous[k].sa_handler != SIG_IGN;
    if (handled[k]) sigaction(caught_signals[k], &action, nullptr);
  }
}

// A signal that arrived but was never thrown is delivered now, under the
// handlers that were there before; while an exception unwinds, it stays
// pending for the entry point.
InterruptGuard::~InterruptGuard() {
  if (--guards > 0) return;
  for (size_t k = 0; k < std::size(caught_signals); ++k)
    if (handled[k]) sigaction(caught_signals[k], &previous[k], nullptr);
  watch_child(0);
  watch_terminal(nullptr);
  if (int signal = pending; signal != 0 && std::uncaught_exceptions() == 0) {
    pending = 0;
    std::fflush(stdout);
    raise(signal);
  }
}

void watch_child(pid_t pid) { child = pid; }

void watch_terminal(const termios* saved) { terminal_mode = saved; }

int pending_interrupt() { return pending; }

void throw_if_interrupted() {
  if (int signal = pending) throw Interrupted{signal};
}

void end_by_signal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);  // reached only if the signal's action did not end the process
}

}  // namespace velmor
