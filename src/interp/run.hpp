// The interpreter as the command line and the package manager run it: a
// script from a file or a text, and the one line an error ends it with.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

namespace velmor {

// A script error. It unwinds to the entry point, which prints it as one line
// and ends with exit status 1.
struct ScriptError : std::runtime_error {
  int line;
  ScriptError(int line_, const std::string& message) : std::runtime_error(message), line(line_) {}
};

// The error's one line as standard error shows it, line feed included.
std::string error_line(const ScriptError& e);
// Writes that line to standard error; gives the exit status, 1.
int report_error(const ScriptError& e);

// Standard output lost text written to it. The script stops at once, and
// the entry point's finish_output() (platform/diagnostics.hpp) reports the
// failure on its own line, since no line of the script caused it.
struct OutputFailed : ScriptError {
  using ScriptError::ScriptError;
};

// The one line and exit status for an allocation that failed, wherever it
// happened.
int report_out_of_memory();

// An entry point's job. A script error or an allocation failure becomes its
// one line on standard error and exit status 1; a failure of standard output
// becomes status 1, which the entry point's finish_output() reports.
template <class Job>
int run_job(Job job) {
  try {
    return job();
  } catch (const OutputFailed&) {
    return 1;
  } catch (const ScriptError& e) {
    return report_error(e);
  } catch (const std::bad_alloc&) {
    return report_out_of_memory();
  }
}

// ---- running --------------------------------------------------------------


void run_file(const char* path);
void run(const char* text);
// Runs text inside a running script: the caller's script (its tokens and
// what was prepared for them), cursor and current line are set aside and
// put back afterwards, also when the run fails. Variables and print_newline
// stay as the inner run leaves them.
void run_nested(const char* text);
void parse_config(const char* text);
std::string strip_config(const char* text);

// Puts every piece of interpreter state back to how a new process starts.
void reset_interpreter();

// A fuzzing build (VELMOR_FUZZ) stops a script after a number of statements
// and loop passes that its harness sets, since a script may loop forever by
// design. Every other build counts nothing.
#ifdef VELMOR_FUZZ
extern long fuzz_steps_left;
void count_step();
#else
inline void count_step() {}
#endif

}  // namespace velmor
