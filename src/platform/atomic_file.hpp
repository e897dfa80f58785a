// Files replaced whole: the new content goes to a private temporary file
// beside the target, which is renamed over it only when complete, so a crash
// or a full disk never leaves a truncated file and a link planted at the
// target's name is replaced, never followed.
#pragma once

#include <sys/types.h>

#include <string>

namespace velmor {

class TempBeside {
 public:
  explicit TempBeside(const std::string& target);  // the mode the umask gives
  TempBeside(const std::string& target, mode_t mode);
  ~TempBeside();  // removes the temporary file unless it was committed
  TempBeside(const TempBeside&) = delete;
  TempBeside& operator=(const TempBeside&) = delete;

  bool ok() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  // Flushes the file to disk, closes it and renames it to the target.
  bool commit();
  // The errno of the step that failed, for the message that reports it.
  int error() const { return error_; }

 private:
  std::string target_;
  std::string path_;
  int fd_ = -1;
  int error_ = 0;
  bool committed_ = false;
};

// Writes the whole text to the target through a TempBeside with this mode:
// 0 when it is in place, else the errno of the step that failed.
int write_file_atomically(const std::string& target, const std::string& text, mode_t mode);

}  // namespace velmor
