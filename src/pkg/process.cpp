/*
 * Runs programs with posix_spawnp, their stderr sent to /dev/null, and waits for them to end.
 * Spawn collects the child's file actions, which take effect in the order they were added, so they
 * must be complete before start. One entry point reports the exit status; the other captures
 * stdout through a pipe and drops the status.
 */
#include "pkg/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern char** environ;

namespace velmor {

namespace {

class Spawn {
 public:
  Spawn() { posix_spawn_file_actions_init(&actions_); }
  ~Spawn() { posix_spawn_file_actions_destroy(&actions_); }

  void quiet_stderr() { posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0); }
  void stdout_to(int fd) {
    // The duplicate lacks the close-on-exec flag that pipe2 set, so it survives into the program.
    posix_spawn_file_actions_adddup2(&actions_, fd, STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions_, fd);
  }
  void close_in_child(int fd) { posix_spawn_file_actions_addclose(&actions_, fd); }
  void working_dir(const char* dir) { posix_spawn_file_actions_addchdir_np(&actions_, dir); }

  // The child's pid, or -1.
  pid_t start(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions_, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
  }

 private:
  posix_spawn_file_actions_t actions_;
};

int wait_for(pid_t pid) {
  int status;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // Exit code 3 gives 3; death by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int run_program(const std::vector<std::string>& args, const char* working_dir) {
  std::fflush(stdout);  // what was printed comes before what the program prints
  Spawn spawn;
  spawn.quiet_stderr();
  if (working_dir) spawn.working_dir(working_dir);
  pid_t pid = spawn.start(args);
  return pid < 0 ? -1 : wait_for(pid);
}

// Appends to output without clearing it; a nonzero exit still returns true.
bool read_program_output(const std::vector<std::string>& args, std::string& output) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  Spawn spawn;
  spawn.quiet_stderr();
  spawn.stdout_to(pipe_fds[1]);
  spawn.close_in_child(pipe_fds[0]);
  pid_t pid = spawn.start(args);
  // While the parent held this end open, read would never report end of file.
  close(pipe_fds[1]);
  if (pid < 0) {
    close(pipe_fds[0]);
    return false;
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n > 0) output.append(buffer, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  close(pipe_fds[0]);
  // Reaped after draining, since a child blocked on a full pipe could not exit.
  wait_for(pid);
  return true;
}

}  // namespace velmor
