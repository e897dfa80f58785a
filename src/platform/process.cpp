#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/diagnostics.hpp"
#include "platform/interrupt.hpp"

extern char** environ;

namespace velmor {

namespace {

class Spawn {
 public:
  Spawn() { posix_spawn_file_actions_init(&actions_); }
  ~Spawn() { posix_spawn_file_actions_destroy(&actions_); }
  Spawn(const Spawn&) = delete;
  Spawn& operator=(const Spawn&) = delete;

  void redirect(int fd, int target) { posix_spawn_file_actions_adddup2(&actions_, fd, target); }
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

// The reading end of a pipe whose writing end goes to the child. Both ends
// are close-on-exec, so the child keeps only the copy made for it.
class Pipe {
 public:
  Pipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pipe() {
    close_reading();
    close_writing();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool ok() const { return fds_[0] >= 0; }
  int reading() const { return fds_[0]; }
  int writing() const { return fds_[1]; }
  void close_reading() { close_end(0); }
  void close_writing() { close_end(1); }

 private:
  void close_end(int k) {
    if (fds_[k] >= 0) close(fds_[k]);
    fds_[k] = -1;
  }
  int fds_[2];
};

// A started child, watched by the interrupt handler while it runs. One that
// is left unreaped (an exception, a stopped transfer) is killed and reaped,
// so no program outlives the step that started it.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) { watch_child(pid); }
  ~Child() {
    watch_child(0);
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void stop() { kill(pid_, SIGKILL); }

  // Waits for the end; an interrupt meanwhile has ended the child already.
  void wait(ProgramRun& run) {
    int status;
    while (waitpid(pid_, &status, 0) < 0) {
      throw_if_interrupted();
      if (errno != EINTR) return;
    }
    pid_ = 0;
    if (run.end != ProgramRun::End::not_started) return;  // stopped on purpose
    run.end = WIFEXITED(status) ? ProgramRun::End::exited : ProgramRun::End::signalled;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
  }

 private:
  pid_t pid_;
};

// Milliseconds poll() may wait: until the idle timeout, or less when the
// deadline comes first; -1 for no bound.
int wait_bound(const ProgramOptions& options) {
  using namespace std::chrono;
  long long bound = options.idle_timeout > 0 ? options.idle_timeout * 1000LL : -1;
  if (options.deadline != steady_clock::time_point::max()) {
    long long left = duration_cast<milliseconds>(options.deadline - steady_clock::now()).count() + 1;
    bound = bound < 0 ? std::max(left, 0LL) : std::clamp(left, 0LL, bound);
  }
  return static_cast<int>(std::min<long long>(bound, INT_MAX));
}

// Reads the child's standard error and its standard output, each when
// taken, until both are closed, the sink refuses, nothing arrives for the
// idle timeout or the deadline comes. After a signal the signal handler has
// told the child to end: its pipes close when it does, within the grace
// (the handler acts wherever velmor is, so no signal is missed between a
// check and the wait).
void collect(const Pipe* errors, const Pipe* output, const ProgramOptions& options, ProgramRun& run) {
  pollfd fds[2] = {{errors ? errors->reading() : -1, POLLIN, 0}, {output ? output->reading() : -1, POLLIN, 0}};
  char buffer[65536];
  ProgramOptions bounds = options;
  bool ending = false;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (pending_interrupt() && !ending) {
      ending = true;
      bounds.idle_timeout = 0;
      bounds.deadline = std::min(options.deadline, std::chrono::steady_clock::now() +
                                                       std::chrono::milliseconds(INTERRUPT_GRACE_MS));
    }
    if (std::chrono::steady_clock::now() >= bounds.deadline) {
      run.end = ProgramRun::End::overdue;
      return;
    }
    int ready = poll(fds, 2, wait_bound(bounds));
    if (ready < 0 && errno == EINTR) continue;
    // A wait that ended at the deadline is told as such above; any other
    // is the idle timeout.
    if (ready == 0 && std::chrono::steady_clock::now() >= bounds.deadline) continue;
    if (ready <= 0) {
      run.end = ProgramRun::End::stalled;
      return;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[k].fd = -1;
      } else if (k == 0) {
        size_t room = MAX_PROGRAM_ERRORS - run.errors.size();
        run.errors.append(buffer, std::min(room, static_cast<size_t>(n)));
      } else if (ending) {
        // what still arrives is thrown away
      } else if (!(*options.output)(std::string_view(buffer, static_cast<size_t>(n)))) {
        run.end = ProgramRun::End::refused;
        return;
      }
    }
  }
}

}  // namespace

ProgramRun run_program(const std::vector<std::string>& args, const ProgramOptions& options) {
  throw_if_interrupted();  // a signal between two programs starts no third
  ProgramRun run;
  output_ok();  // what was printed comes before what the program prints, or its loss is noted with its reason
  bool take_errors = !options.show_errors;
  Pipe errors;
  Pipe output;
  if (!errors.ok() || !output.ok()) return run;
  Spawn spawn;
  if (take_errors) spawn.redirect(errors.writing(), STDERR_FILENO);
  if (options.output) spawn.redirect(output.writing(), STDOUT_FILENO);
  if (options.working_dir) spawn.working_dir(options.working_dir);
  pid_t pid = spawn.start(args);
  if (pid < 0) return run;
  Child child(pid);
  errors.close_writing();
  output.close_writing();
  throw_if_interrupted();  // a signal that came before the child was watched
  collect(take_errors ? &errors : nullptr, options.output ? &output : nullptr, options, run);
  if (run.end != ProgramRun::End::not_started) child.stop();
  errors.close_reading();
  output.close_reading();
  child.wait(run);
  throw_if_interrupted();
  return run;
}

std::string describe(const ProgramRun& run) {
  switch (run.end) {
    case ProgramRun::End::not_started:
      return "could not be started";
    case ProgramRun::End::exited:
      return "exited with status " + std::to_string(run.status);
    case ProgramRun::End::signalled:
      return "was ended by signal " + std::to_string(run.status);
    case ProgramRun::End::stalled:
      return "received nothing for the network timeout and was stopped";
    case ProgramRun::End::overdue:
      return "ran past its deadline and was stopped";
    case ProgramRun::End::refused:
      break;
  }
  return "was stopped";
}

}  // namespace velmor
