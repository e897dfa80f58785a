// Starting external programs with an argument list, never through a shell,
// their standard error sent to the null device.
#pragma once

#include <string>
#include <vector>

namespace velmor {

// Runs the program (looked up on PATH) and waits for it: its exit status,
// or -1 when it could not be started or did not exit normally.
int run_program(const std::vector<std::string>& args, const char* working_dir = nullptr);

// Runs the program and collects everything it writes to standard output.
// False when it could not be started.
bool read_program_output(const std::vector<std::string>& args, std::string& output);

}  // namespace velmor
