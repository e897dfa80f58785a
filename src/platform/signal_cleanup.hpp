// Files that a signal's default action must not leave behind, for work
// that cannot poll for a signal (a package's code running in the
// interpreter). While a RemoveOnSignal lives, SIGINT, SIGTERM, SIGHUP,
// SIGQUIT and SIGPIPE first remove its file and then end the process as
// their default action does; a signal that was ignored stays ignored.
//
// An InterruptGuard made meanwhile takes the signals over and gives them
// back when it ends: the exception it throws unwinds through the owner of
// the file, which removes it as on any other failure.
#pragma once

#include <signal.h>

#include <string>

namespace velmor {

class RemoveOnSignal {
 public:
  RemoveOnSignal();   // the first one installs the handlers
  ~RemoveOnSignal();  // the last one puts the previous handlers back
  RemoveOnSignal(const RemoveOnSignal&) = delete;
  RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

  // The file a signal removes from now on.
  void arm(const std::string& path);
  // The file is no longer one to remove: it took its final name.
  void disarm();

 private:
  friend void remove_armed_files();
  std::string path_;
  volatile sig_atomic_t armed_ = 0;
  RemoveOnSignal* outer_;
};

// Holds the same signals back while it lives, so that a few steps that
// belong together (a row saved, then its file renamed) all happen or none;
// a signal that came meanwhile arrives when it ends.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace velmor
