// Starting external programs with an argument list, never through a shell.
// Their standard error is collected, not shown, unless asked for: the caller
// decides whether it is worth telling (a download that failed, say).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

inline constexpr size_t MAX_PROGRAM_ERRORS = 4096;  // bytes kept of a program's standard error
inline constexpr int INTERRUPT_GRACE_MS = 2000;     // a program told to end by a signal has this long before it is killed

// Takes each piece of the program's standard output as it arrives; false
// stops the program at once.
using OutputSink = std::function<bool(std::string_view)>;

// A sink that keeps what arrives in `text`, and at most one byte past
// `limit`, which shows the output was longer: it refuses more from there.
inline OutputSink capped_sink(std::string& text, size_t limit) {
  return [&text, limit](std::string_view piece) {
    text.append(piece.substr(0, limit + 1 - text.size()));
    return text.size() <= limit;
  };
}

struct ProgramOptions {
  const char* working_dir = nullptr;
  const OutputSink* output = nullptr;  // null: the program writes to velmor's standard output
  int idle_timeout = 0;                // seconds without any output that stop the program; 0 for none
  // The moment the program is stopped at, however much it is still sending.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  // The program's standard error goes straight to velmor's, as it is
  // written: for a program that talks to the user (sudo asking for a
  // password, and saying when it was wrong). Nothing is collected then.
  bool show_errors = false;
};

struct ProgramRun {
  enum class End {
    not_started,  // not found, or could not be started
    exited,       // ended by itself with `status`
    signalled,    // ended by the signal `status`
    stalled,      // stopped: nothing arrived for the idle timeout
    overdue,      // stopped: the deadline came
    refused,      // stopped: the output sink took no more
  };
  End end = End::not_started;
  int status = -1;
  std::string errors;  // the start of its standard error, at most MAX_PROGRAM_ERRORS bytes

  bool ok() const { return end == End::exited && status == 0; }
};

// Runs the program (looked up on PATH) and waits for it. While it runs, an
// interrupt (see platform/interrupt.hpp) tells it to end (SIGTERM, from the
// signal handler), kills it when it has not after INTERRUPT_GRACE_MS, and
// unwinds as Interrupted; a program stopped early is ended and reaped before
// this returns or throws.
ProgramRun run_program(const std::vector<std::string>& args, const ProgramOptions& options = {});

// How the run ended, to follow the program's name: "exited with status 2",
// "could not be started", and so on.
std::string describe(const ProgramRun& run);

}  // namespace velmor
