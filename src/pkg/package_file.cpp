// Package files: metadata lines, then a "velmor:" marker line, then the
// code, which runs as a script.
#include <sys/stat.h>

#include <cstdio>

#include "interp/api.hpp"
#include "pkg/pkg.hpp"

namespace velmor {

namespace {

bool is_directory(FILE* f) {
  struct stat info;
  return fstat(fileno(f), &info) == 0 && S_ISDIR(info.st_mode);
}

// Collects the code lines, each with its line feed; false when the code is
// longer than a package may carry.
bool read_code(FILE* f, std::string& code) {
  bool in_code = false;
  std::string line;
  while (read_package_line(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line == "velmor:") {
      in_code = true;
    } else if (in_code) {
      code += line;
      code += '\n';
      if (code.size() > static_cast<size_t>(MAX_PACKAGE_CODE)) return false;
    }
  }
  return true;
}

}  // namespace

int execute_vlp_package(const char* path) {
  FILE* f = std::fopen(path, "re");
  if (f && is_directory(f)) {
    std::fclose(f);
    f = nullptr;
  }
  if (!f) {
    std::printf(message::PACKAGE_FILE_UNOPENED, path);
    return -1;
  }
  std::string code;
  bool fits = read_code(f, code);
  std::fclose(f);
  if (!fits) error(message::PACKAGE_CODE_TOO_LONG, MAX_PACKAGE_CODE, path);
  if (code.empty()) return 0;
  // A package whose code installs packages again without end stops here
  // rather than exhausting the stack.
  if (package_depth == MAX_PACKAGE_NESTING) error(message::PACKAGE_RUNS_TOO_DEEP, MAX_PACKAGE_NESTING);
  struct Depth {
    Depth() { ++package_depth; }
    ~Depth() { --package_depth; }
  } depth;
  run_nested(code.c_str());
  return 0;
}

}  // namespace velmor
