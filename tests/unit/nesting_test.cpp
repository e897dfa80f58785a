#include <gtest/gtest.h>

#include <sstream>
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

// How the script stops with `room` levels left: its error and the error's
// line, or "ran", then the values of n and x at that moment.
std::string stop_with_room(const char* script, int room) {
  reset_interpreter();
  run("var x = 0; var n = 0;");
  statement_depth = MAX_NESTING - room;
  std::ostringstream stop;
  try {
    run(script);
    stop << "ran";
  } catch (const ScriptError& e) {
    stop << e.what() << " at line " << e.line;
  }
  stop << ", n " << find_variable("n")->number << ", x " << find_variable("x")->number;
  reset_interpreter();
  return stop.str();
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

// A loop whose body holds ifs may run it without the guards only when none
// of them can fail: with less room, each guard fails on the pass, at the
// statement and with the line where the walker's does, whichever branch
// goes deepest; a deep branch that never runs fails nothing.
TEST(Nesting, ALoopBodyFailsWhereTheWalkerDoes) {
  struct Case {
    const char* script;
    int room;
    const char* stop;
  };
  const std::string too_deep = "Too many nested statements (max " + std::to_string(MAX_NESTING) + ")";
  const Case cases[] = {
      {"while (n < 3) {\n n = n + 1;\n if (n == 3) {\n  if (1) {\n   x = n;\n  }\n }\n}", 4, "ran, n 3, x 3"},
      {"while (n < 3) {\n n = n + 1;\n if (n == 3) {\n  if (1) {\n   x = n;\n  }\n }\n}", 3,
       "@ at line 4, n 3, x 0"},
      {"while (n < 3) {\n n = n + 1;\n if (n == 3) {\n  if (1) {\n   x = n;\n  }\n }\n}", 2,
       "@ at line 3, n 3, x 0"},
      {"while (n < 2) {\n n = n + 1;\n if (0) {\n  if (1) { x = 1; }\n } else {\n  x = x + n;\n }\n}", 3,
       "ran, n 2, x 3"},
      {"while (n < 2) {\n n = n + 1;\n if (0) {\n  if (1) { x = 1; }\n } else {\n  x = x + n;\n }\n}", 2,
       "@ at line 5, n 1, x 0"},
      {"while (n < 2) { n = n + 1; if (n > 1) { x = n; } else { if (x == 0) { x = 5; } } }", 4, "ran, n 2, x 2"},
      {"while (n < 2) { n = n + 1; if (n > 1) { x = n; } else { if (x == 0) { x = 5; } } }", 3,
       "@ at line 1, n 1, x 0"},
      {"for (n = 0; n < 3; n = n + 1) {\n if (n == 2) { x = n; }\n}", 2, "@ at line 2, n 2, x 0"},
  };
  for (const Case& c : cases) {
    std::string expected = c.stop;
    if (expected[0] == '@') expected.replace(0, 1, too_deep);
    EXPECT_EQ(stop_with_room(c.script, c.room), expected) << c.script << " with room " << c.room;
  }
}
