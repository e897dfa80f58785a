// The advisory lock that makes each change of a state file one step for
// every velmor process in a directory: an flock on .ryn/lock, a file that
// stays, so every process locks the same file.
#pragma once

#include <sys/types.h>

namespace velmor {

inline constexpr const char* LOCK_PATH = ".ryn/lock";
// flock needs only read access: whoever may open the file may hold the
// lock, so no one else may.
inline constexpr mode_t LOCK_FILE_MODE = 0600;

class StateLock {
 public:
  StateLock() = default;
  ~StateLock();  // closing the file releases the lock
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

  // Takes the lock, waiting for another process if need be: it says so on
  // standard error after a second, and gives up after LOCK_WAIT_SECONDS.
  // The file must be a regular file of the effective user. False after it
  // has said why it cannot.
  // A signal during the wait throws Interrupted, or, while an exception
  // unwinds already, gives false.
  bool take();

 private:
  int fd_ = -1;
};

}  // namespace velmor
