// Starting the program of another edition in place of this one: each
// edition's checks are built into a program of their own, installed beside
// the others, so a program asked for another edition hands its whole
// command line over.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

namespace velmor::lint {

// Runs `program` from this program's own folder (or, when that cannot be
// told, from the PATH) with `argv`; returns only when it could not be
// started, with errno saying why.
inline void exec_beside(const char* program, char** argv) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir;
  if (n > 0) {
    dir.assign(self, n);
  } else if (std::strchr(argv[0], '/')) {
    dir = argv[0];
  }
  if (size_t slash = dir.rfind('/'); slash != std::string::npos) {
    std::string path = dir.substr(0, slash + 1) + program;
    execv(path.c_str(), argv);
  } else {
    execvp(program, argv);
  }
}

}  // namespace velmor::lint
