#include "platform/signal_cleanup.hpp"

#include <unistd.h>

#include <iterator>

#include "platform/interrupt.hpp"

namespace velmor {

void remove_armed_files();

namespace {

constexpr int removing_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

RemoveOnSignal* volatile innermost = nullptr;
struct sigaction previous[std::size(removing_signals)];

sigset_t removing_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : removing_signals) sigaddset(&set, s);
  return set;
}

// Only what is safe in a signal handler: unlink, then end_by_signal's
// sigaction, sigprocmask and raise.
void on_signal(int signal) {
  remove_armed_files();
  end_by_signal(signal);
}

void install_handlers() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_mask = removing_set();
  for (size_t k = 0; k < std::size(removing_signals); ++k) {
    sigaction(removing_signals[k], nullptr, &previous[k]);
    if (previous[k].sa_handler != SIG_IGN) sigaction(removing_signals[k], &action, nullptr);
  }
}

void restore_handlers() {
  for (size_t k = 0; k < std::size(removing_signals); ++k) sigaction(removing_signals[k], &previous[k], nullptr);
}

}  // namespace

void remove_armed_files() {
  for (RemoveOnSignal* file = innermost; file; file = file->outer_)
    if (file->armed_) unlink(file->path_.c_str());
}

RemoveOnSignal::RemoveOnSignal() : outer_(innermost) {
  SignalsHeld held;
  innermost = this;
  if (!outer_) install_handlers();
}

RemoveOnSignal::~RemoveOnSignal() {
  SignalsHeld held;
  innermost = outer_;
  if (!outer_) restore_handlers();
}

// The path changes only while no handler can read it.
void RemoveOnSignal::arm(const std::string& path) {
  SignalsHeld held;
  path_ = path;
  armed_ = 1;
}

void RemoveOnSignal::disarm() { armed_ = 0; }

SignalsHeld::SignalsHeld() {
  sigset_t set = removing_set();
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace velmor
