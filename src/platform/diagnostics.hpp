// Lines for standard error. Standard output is flushed first, so a log that
// takes both streams (velmor ... > log 2>&1) shows every line in the order
// it happened.
#pragma once

#include <cstdio>
#include <string_view>

namespace velmor {

inline void write_error(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace velmor
