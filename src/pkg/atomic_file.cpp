/*
 * Creates a uniquely named file next to the target, fills it in a loop and renames it over the
 * target after fsync and close have both succeeded. The destructor removes whatever was not
 * committed, so callers can simply return early.
 */
#include "pkg/atomic_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace velmor {

TempBeside::TempBeside(const std::string& target) : target_(target), path_(target + ".XXXXXX") {
  fd_ = mkstemp(path_.data());
  if (fd_ < 0) return;
  // mkstemp makes the file private; the finished file gets the usual mode.
  mode_t mask = umask(0);
  // Reading the umask means setting it, so the old one goes back at once.
  umask(mask);
  // A mask of 022 gives 0644.
  fchmod(fd_, 0666 & ~mask);
}

TempBeside::~TempBeside() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !path_.empty()) unlink(path_.c_str());
}

bool TempBeside::commit() {
  if (fd_ < 0) return false;
  bool synced = fsync(fd_) == 0;
  bool closed = close(fd_) == 0;
  fd_ = -1;
  if (!synced || !closed || std::rename(path_.c_str(), target_.c_str()) != 0) return false;
  committed_ = true;
  return true;
}

bool write_file_atomically(const std::string& target, const std::string& text) {
  TempBeside temp(target);
  if (!temp.ok()) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(temp.fd(), text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return temp.commit();
}

}  // namespace velmor
