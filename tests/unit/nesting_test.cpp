#include <gtest/gtest.h>

#include <string>

#include "interp/interp.hpp"

using namespace velmor;

namespace {

// Runs the script with only `room` levels of nesting left, as deep inside
// package runs; the error it stops with, or "" when it runs to its end.
std::string failure_with_room(const char* script, int room) {
  reset_interpreter();
  run("var x = 0; var n = 0;");
  statement_depth = MAX_NESTING - room;
  std::string failure;
  try {
    run(script);
  } catch (const ScriptError& e) {
    failure = e.what();
  }
  reset_interpreter();
  return failure;
}

}  // namespace

// Every statement of a block counts one level, however the block is run:
// the statements of a prepared block count as the walker's do.
TEST(Nesting, EveryBlockCountsAgainstTheLimit) {
  struct Case {
    const char* script;
    int levels;  // the deepest statement's level, the outermost being 1
  };
  const Case cases[] = {
      {"if (1) { x = 1; }", 2},
      {"if (1) { if (1) { x = 1; } }", 3},
      {"if (0) { x = 1; } else { if (1) { x = 2; } }", 3},
      {"while (n < 2) { n = n + 1; }", 2},
      {"while (n < 2) { n = n + 1; if (1) { x = n; } }", 3},
      {"for (n = 0; n < 2; n = n + 1) { x = n; }", 2},
      {"for (n = 0; n < 2; n = n + 1) { while (x < 0) { x = 1; } }", 2},
      {"for (n = 0; n < 2; n = n + 1) { while (x < n) { x = x + 1; } }", 3},
  };
  const std::string too_deep = "Too many nested statements (max " + std::to_string(MAX_NESTING) + ")";
  for (const Case& c : cases) {
    EXPECT_EQ(failure_with_room(c.script, c.levels), "") << c.script;
    EXPECT_EQ(failure_with_room(c.script, c.levels - 1), too_deep) << c.script;
  }
}
