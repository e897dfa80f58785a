#include <gtest/gtest.h>

#include <string>

#include "interp/interp.hpp"

using namespace velmor;

namespace {

// How the script stops when only `room` levels of nesting are left, as deep
// inside package runs: its error ("" when it runs to its end) with the
// error's line, and the values of n and x at that moment.
struct Stop {
  std::string failure;
  int line = 0;
  double n = 0, x = 0;
};

Stop stop_with_room(const char* script, int room) {
  reset_interpreter();
  run("var x = 0; var n = 0;");
  statement_depth = MAX_NESTING - room;
  Stop stop;
  try {
    run(script);
  } catch (const ScriptError& e) {
    stop.failure = e.what();
    stop.line = e.line;
  }
  stop.n = find_variable("n")->number;
  stop.x = find_variable("x")->number;
  reset_interpreter();
  return stop;
}

std::string failure_with_room(const char* script, int room) { return stop_with_room(script, room).failure; }

std::string too_deep() { return "Too many nested statements (max " + std::to_string(MAX_NESTING) + ")"; }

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
  for (const Case& c : cases) {
    EXPECT_EQ(failure_with_room(c.script, c.levels), "") << c.script;
    EXPECT_EQ(failure_with_room(c.script, c.levels - 1), too_deep()) << c.script;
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
    bool fails;  // with the message of too deep a nesting, at the line
    int line;
    double n, x;
  };
  const Case cases[] = {
      {"while (n < 3) {\n n = n + 1;\n if (n == 3) {\n  if (1) {\n   x = n;\n  }\n }\n}", 4, false, 0, 3, 3},
      {"while (n < 3) {\n n = n + 1;\n if (n == 3) {\n  if (1) {\n   x = n;\n  }\n }\n}", 3,
       true, 4, 3, 0},
      {"while (n < 3) {\n n = n + 1;\n if (n == 3) {\n  if (1) {\n   x = n;\n  }\n }\n}", 2,
       true, 3, 3, 0},
      {"while (n < 2) {\n n = n + 1;\n if (0) {\n  if (1) { x = 1; }\n } else {\n  x = x + n;\n }\n}", 3,
       false, 0, 2, 3},
      {"while (n < 2) {\n n = n + 1;\n if (0) {\n  if (1) { x = 1; }\n } else {\n  x = x + n;\n }\n}", 2,
       true, 5, 1, 0},
      {"while (n < 2) { n = n + 1; if (n > 1) { x = n; } else { if (x == 0) { x = 5; } } }", 4, false, 0, 2, 2},
      {"while (n < 2) { n = n + 1; if (n > 1) { x = n; } else { if (x == 0) { x = 5; } } }", 3,
       true, 1, 1, 0},
      {"for (n = 0; n < 3; n = n + 1) {\n if (n == 2) { x = n; }\n}", 2, true, 2, 2, 0},
  };
  for (const Case& c : cases) {
    Stop stop = stop_with_room(c.script, c.room);
    EXPECT_EQ(stop.failure, c.fails ? too_deep() : "") << c.script << " with room " << c.room;
    EXPECT_EQ(stop.line, c.line) << c.script << " with room " << c.room;
    EXPECT_EQ(stop.n, c.n) << c.script << " with room " << c.room;
    EXPECT_EQ(stop.x, c.x) << c.script << " with room " << c.room;
  }
}
