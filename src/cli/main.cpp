// velmor: runs the script named on the command line.
#include <cstdio>

#include "interp/interp.hpp"
#include "pkg/pkg.hpp"

int main(int argc, char** argv) {
  velmor::init_ryn();
  if (argc != 2) {
    std::fputs("Usage: velmor <script.vlm>\n", stdout);
    return argc == 1 ? 0 : 1;
  }
  try {
    velmor::run_file(argv[1]);
  } catch (const velmor::ScriptError& e) {
    std::string line = velmor::error_line(e);
    std::fflush(stdout);
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 1;
  }
  return 0;
}
