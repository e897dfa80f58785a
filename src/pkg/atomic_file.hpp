// Files replaced whole: the new content goes to a private temporary file
// beside the target, which is renamed over it only when complete, so a crash
// or a full disk never leaves a truncated file and a link planted at the
// target's name is replaced, never followed.
#pragma once

#include <string>

namespace velmor {

class TempBeside {
 public:
  explicit TempBeside(const std::string& target);
  ~TempBeside();  // removes the temporary file unless it was committed
  TempBeside(const TempBeside&) = delete;
  TempBeside& operator=(const TempBeside&) = delete;

  bool ok() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  // Flushes the file to disk, closes it and renames it to the target.
  bool commit();

 private:
  std::string target_;
  std::string path_;
  int fd_ = -1;
  bool committed_ = false;
};

// Writes the whole text to the target through a TempBeside.
bool write_file_atomically(const std::string& target, const std::string& text);

}  // namespace velmor
