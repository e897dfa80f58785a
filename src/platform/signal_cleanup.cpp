#include "platform/signal_cleanup.hpp"

#include <unistd.h>

#include "platform/interrupt.hpp"

namespace velmor {

void remove_armed_files();

namespace {

RemoveOnSignal* volatile innermost = nullptr;
TakenSignals taken;

// Only what is safe in a signal handler: unlink, then end_by_signal's
// sigaction, sigprocmask and raise.
void on_signal(int signal) {
  remove_armed_files();
  end_by_signal(signal);
}

}  // namespace

void remove_armed_files() {
  for (RemoveOnSignal* file = innermost; file; file = file->outer_)
    if (file->armed_) unlink(file->path_.c_str());
}

RemoveOnSignal::RemoveOnSignal() : outer_(innermost) {
  SignalsHeld held;
  innermost = this;
  if (!outer_) taken.take(on_signal);
}

RemoveOnSignal::~RemoveOnSignal() {
  SignalsHeld held;
  innermost = outer_;
  if (!outer_) taken.give_back();
}

// The path changes only while no handler can read it.
void RemoveOnSignal::arm(const std::string& path) {
  SignalsHeld held;
  path_ = path;
  armed_ = 1;
}

void RemoveOnSignal::disarm() { armed_ = 0; }

SignalsHeld::SignalsHeld() {
  sigset_t set = cleanup_signal_set();
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace velmor
