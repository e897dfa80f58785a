// All of the interpreter's state, in one place. It is global, as the
// language has one running script and one variable store, but being one
// object (and the cursor beside it) it is reset by one assignment
// (reset_interpreter), and a nested run sets aside one member (the Script)
// and the cursor. Included by tokens.hpp, after Script.
#pragma once

#include "interp/variable.hpp"

namespace velmor {

struct Interpreter {
  Script script;
  VariableStore store;
  int print_newline = 1;       // the header line's setting: print ends its line
  int in_for_loop_update = 0;  // set while a for loop's update clause runs, written without ";"
  int statement_depth = 0;     // statements running inside one another
};
extern Interpreter interpreter;

// Where the running script is: the cursor over its tokens and the line of
// the token taken last, which every error message shows. These two are
// objects of their own, out of Interpreter: the statement loop moves them
// all the time, and as separate objects the compiler knows that doing so
// leaves the token array and the variables where they were (in one
// struct, the loop benchmarks ran 2 to 8 percent more instructions).
extern int current_token;
extern int current_line;

// The names the interpreter's parts use for the pieces of that state.
inline Script& script = interpreter.script;
inline std::vector<Token>& tokens = interpreter.script.tokens;
inline int& token_count = interpreter.script.token_count;
inline Variable (&vars)[MAX_VARIABLES] = interpreter.store.records;
inline int& var_count = interpreter.store.count;
inline int& print_newline = interpreter.print_newline;
inline int& in_for_loop_update = interpreter.in_for_loop_update;
inline int& statement_depth = interpreter.statement_depth;

}  // namespace velmor
