/*
 * Fills a temporary file beside the target and renames it into place once its data is flushed.
 * Callers write through the descriptor, then call commit(); without a successful commit the
 * destructor unlinks the file.
 */
#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace velmor {

namespace {

mode_t mode_from_umask() {
  // The umask can only be read by setting it, so it is put back at once; 022 gives 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

TempBeside::TempBeside(const std::string& target) : TempBeside(target, mode_from_umask()) {}

// mkostemp makes the file private, and keeps it from the programs velmor
// starts; the finished file gets the mode asked for.
TempBeside::TempBeside(const std::string& target, mode_t mode) : target_(target), path_(target + ".XXXXXX") {
  fd_ = mkostemp(path_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    path_.clear();
    return;
  }
  fchmod(fd_, mode);
}

TempBeside::~TempBeside() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !path_.empty()) unlink(path_.c_str());
}

bool TempBeside::commit() {
  if (fd_ < 0) return false;
  if (fsync(fd_) != 0) error_ = errno;
  // Closes even after a failed fsync, keeping the first error; any error skips the rename.
  if (close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  if (error_ == 0 && std::rename(path_.c_str(), target_.c_str()) != 0) error_ = errno;
  committed_ = error_ == 0;
  return committed_;
}

int write_file_atomically(const std::string& target, const std::string& text, mode_t mode) {
  TempBeside temp(target, mode);
  if (!temp.ok()) return temp.error();
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(temp.fd(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // The result takes errno before the destructor's close and unlink can change it.
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<size_t>(n);
  }
  return temp.commit() ? 0 : temp.error();
}

}  // namespace velmor
