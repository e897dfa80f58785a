// Standard error, and the health of standard output.
//
// Every line for standard error goes through write_error(), which flushes
// standard output first, so a log that takes both streams
// (velmor ... > log 2>&1) shows every line in the order it happened.
//
// A write to standard output can fail (a full disk, a closed descriptor, an
// I/O error). The first failure and its reason are kept here; the
// interpreter stops a script as soon as it sees one, and every entry point
// ends with finish_output(), which reports the failure once and makes the
// exit status 1.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmor {

// The system's reason for the first failed write to standard output, or 0.
inline int& output_failure() {
  static int reason = 0;
  return reason;
}

// The reason for text that standard output lost in a write nobody checked
// (the flush before a downloader starts): the stream keeps only its error
// flag. The descriptor is asked again without writing anything: a closed or
// read-only descriptor and a full device refuse even that, and a pipe
// whose reader is gone shows an error when polled. Any other loss (a full
// file system, which takes an empty write) is reported as EIO.
inline int lost_output_reason() {
#ifndef _WIN32
  struct stat status;
  if (fstat(STDOUT_FILENO, &status) != 0) return errno;
  if (S_ISFIFO(status.st_mode)) {
    pollfd end{STDOUT_FILENO, POLLOUT, 0};
    if (poll(&end, 1, 0) == 1 && (end.revents & POLLERR)) return EPIPE;
  } else if (!S_ISSOCK(status.st_mode) && write(STDOUT_FILENO, "", 0) < 0) {
    return errno;  // a socket is left alone: an empty write can be a datagram
  }
#endif
  return EIO;
}

inline void note_output_failure(int reason) {
  if (output_failure() == 0) output_failure() = reason != 0 ? reason : lost_output_reason();
}

// Hands text to standard output, noting the reason when it is refused.
inline void write_output(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) note_output_failure(errno);
}

// True while everything written to standard output has gone out; with
// `flush`, what is still buffered is pushed out first.
inline bool output_ok(bool flush = true) {
  if (output_failure() == 0) {
    errno = 0;
    if ((flush && std::fflush(stdout) != 0) || std::ferror(stdout)) note_output_failure(errno);
  }
  return output_failure() == 0;
}

inline void write_error(std::string_view text) {
  output_ok();
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// A reader that went away (a closed pipe: velmor s.vlm | head -1) is no
// error to report. The process ends as the default action of SIGPIPE ends
// it, also when that signal was ignored or blocked on the way in.
[[noreturn]] inline void end_on_closed_pipe() {
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(SIGPIPE);
  _exit(128 + SIGPIPE);
#else
  std::_Exit(1);
#endif
}

// The last step of every entry point: gives `status`, or 1 after reporting
// that standard output lost something.
inline int finish_output(int status) {
  if (output_ok()) return status;
#ifdef EPIPE
  if (output_failure() == EPIPE) end_on_closed_pipe();
#endif
  write_error(std::string("[Error] Failed to write standard output: ") + std::strerror(output_failure()) + "\n");
  return 1;
}

// A standard descriptor closed when the process starts gets the null device,
// so that no file opened later takes its number and receives text meant for
// the stream. Standard output is opened for reading only: writing to it
// still fails, and finish_output() reports that.
inline void guard_standard_streams() {
#ifndef _WIN32
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
#endif
}

}  // namespace velmor
