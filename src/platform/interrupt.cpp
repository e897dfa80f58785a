#include "platform/interrupt.hpp"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <iterator>

namespace velmor {

namespace {

volatile sig_atomic_t pending = 0;
volatile sig_atomic_t child = 0;
const termios* volatile terminal_mode = nullptr;
int guards = 0;
TakenSignals taken;

void on_signal(int signal) {
  if (pending == 0) pending = signal;
  if (const termios* mode = terminal_mode) tcsetattr(STDIN_FILENO, TCSANOW, mode);
  if (pid_t pid = child; pid > 0) kill(pid, SIGTERM);
}

}  // namespace

sigset_t cleanup_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : cleanup_signals) sigaddset(&set, s);
  return set;
}

// No SA_RESTART: a blocking read, poll or wait returns with EINTR, so the
// waiting code sees the signal at once.
void TakenSignals::take(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = cleanup_signal_set();
  for (size_t k = 0; k < std::size(cleanup_signals); ++k) {
    sigaction(cleanup_signals[k], nullptr, &previous_[k]);
    taken_[k] = previous_[k].sa_handler != SIG_IGN;
    if (taken_[k]) sigaction(cleanup_signals[k], &action, nullptr);
  }
}

void TakenSignals::give_back() {
  for (size_t k = 0; k < std::size(cleanup_signals); ++k)
    if (taken_[k]) sigaction(cleanup_signals[k], &previous_[k], nullptr);
}

InterruptGuard::InterruptGuard() {
  if (guards++ > 0) return;
  taken.take(on_signal);
}

// A signal that arrived but was never thrown is delivered now, under the
// handlers that were there before; while an exception unwinds, it stays
// pending for the entry point.
InterruptGuard::~InterruptGuard() {
  if (--guards > 0) return;
  taken.give_back();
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
