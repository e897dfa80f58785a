// All of the interpreter's state, in one place. It is global, as the
// language has one running script and one variable store, but being one
// object it is reset by one assignment (reset_interpreter), and a nested
// run sets aside one member: the Script, with its cursor and line.
#pragma once

#include "interp/script.hpp"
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

// The names the interpreter's parts use for the pieces of that state.
inline Script& script = interpreter.script;
inline int& current_token = interpreter.script.cursor;
inline int& current_line = interpreter.script.line;
inline std::vector<Token>& tokens = interpreter.script.tokens;
inline int& token_count = interpreter.script.token_count;
inline Variable (&vars)[MAX_VARIABLES] = interpreter.store.records;
inline int& var_count = interpreter.store.count;
inline int& print_newline = interpreter.print_newline;
inline int& in_for_loop_update = interpreter.in_for_loop_update;
inline int& statement_depth = interpreter.statement_depth;

}  // namespace velmor
