// The differential harness runs every input twice in one program: through
// the interpreter with its prepared forms, and through the plain token
// walker built without them (VELMOR_PREPARED=OFF). The second is the same
// sources compiled again with their namespaces renamed, velmor to
// velmor_plain and fuzz to fuzz_plain (see CMakeLists.txt), so that each
// way keeps its own state. Whatever one way shows and the other does not is
// a finding.
#pragma once

#include <string>
#include <vector>

namespace differential {

// Everything of a run that a user could see.
struct Outcome {
  std::string error_line;          // empty when the script ended normally
  int status = 0;                  // the exit status velmor would give
  std::vector<std::string> store;  // one line per variable record, then the print setting
  // The fuzzing build's step limit stopped the run. The two ways count
  // their steps differently (a prepared loop takes one per pass, the walker
  // one per pass and one per statement), so such a run shows nothing.
  bool step_limit = false;
};

}  // namespace differential

// Each side defines its own: start_side makes the first run, which seeds
// the random generator; run_side runs the text as a script file in the
// current directory, with standard output wherever the caller put it.
namespace fuzz {
void start_side();
differential::Outcome run_side(const std::string& text);
}  // namespace fuzz
namespace fuzz_plain {
void start_side();
differential::Outcome run_side(const std::string& text);
}  // namespace fuzz_plain
