#include "pkg/state_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <string>

#include "pkg/pkg.hpp"
#include "platform/diagnostics.hpp"
#include "platform/interrupt.hpp"

namespace velmor {

namespace {

// The lock file is made with its mode whatever the umask; O_NOFOLLOW and
// O_NONBLOCK keep a link or a FIFO at its name from being followed or
// waited on. flock needs no write access, so a read-only file locks too.
int open_lock_file() {
  int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = open(LOCK_PATH, flags | O_CREAT | O_EXCL, LOCK_FILE_MODE);
  if (fd >= 0) {
    fchmod(fd, LOCK_FILE_MODE);
    return fd;
  }
  return errno == EEXIST ? open(LOCK_PATH, flags) : -1;
}

bool fail(const char* what, int error_number) {
  write_error(system_failure(what, LOCK_PATH, error_number));
  return false;
}

bool refuse(const char* reason) {
  write_error(refusal(LOCK_PATH, reason));
  return false;
}

bool try_lock(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

#ifndef VELMOR_FUZZ  // the fuzzing build never waits for the lock

// A signal that came while no exception unwinds ends the wait by throwing;
// during an unwinding nothing may be thrown, so the wait just gives up.
bool give_up_if_interrupted() {
  if (pending_interrupt() == 0) return false;
  if (std::uncaught_exceptions() == 0) throw_if_interrupted();
  return true;
}
#endif

}  // namespace

StateLock::~StateLock() {
  if (fd_ >= 0) close(fd_);
}

bool StateLock::take() {
  fd_ = open_lock_file();
  if (fd_ < 0) return errno == ELOOP ? refuse("它是符号链接") : fail("无法打开锁文件", errno);
  struct stat info;
  if (fstat(fd_, &info) != 0) return fail("无法打开锁文件", errno);
  if (!S_ISREG(info.st_mode)) return refuse("它不是普通文件");
  if (std::string foreign = owner_refusal(LOCK_PATH, info.st_uid); !foreign.empty()) {
    write_error(foreign);
    return false;
  }
  // A lock file that others could open, as older runs made it, is made
  // private before it is used.
  if ((info.st_mode & 07777) != LOCK_FILE_MODE && fchmod(fd_, LOCK_FILE_MODE) != 0)
    return fail("无法设置锁文件的权限", errno);
  if (try_lock(fd_)) return true;
  if (errno != EWOULDBLOCK) return fail("无法锁定", errno);
#ifdef VELMOR_FUZZ
  return fail("无法锁定", errno);  // the fuzzing build never waits
#else
  // Tries again and again rather than blocking in flock: a signal that
  // came just before a blocking call would not interrupt it, while a pause
  // between tries sees every signal within one pause. The clock, not a
  // count of tries, bounds the wait: a busy machine stretches every pause.
  InterruptGuard guard;
  auto start = std::chrono::steady_clock::now();
  bool said = false;
  for (;;) {
    usleep(LOCK_TRY_PAUSE_US);
    if (give_up_if_interrupted()) return false;
    if (try_lock(fd_)) return true;
    if (errno != EWOULDBLOCK) return fail("无法锁定", errno);
    auto waited = std::chrono::steady_clock::now() - start;
    if (!said && waited >= std::chrono::seconds(LOCK_QUIET_SECONDS)) {
      write_error(std::string("正在等待另一个 velmor 进程释放 ") + LOCK_PATH + "...\n");
      said = true;
    }
    if (waited >= std::chrono::seconds(LOCK_WAIT_SECONDS)) {
      write_error(std::string("放弃等待 ") + LOCK_PATH + ": 另一个进程持有它已超过 " +
                  std::to_string(LOCK_WAIT_SECONDS) + " 秒\n");
      return false;
    }
  }
#endif
}

}  // namespace velmor
