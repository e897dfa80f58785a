// The evaluator's own parts: the statement loop, the core statements, the
// precedence levels and the expression functions. Only the core
// (src/interp/) and the prepared layer (src/prepared/) use them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "interp/api.hpp"

namespace velmor {

// ---- statements -----------------------------------------------------------

// A statement run by its handler, then its ";" when the row names one.
void run_handler(Handler handler, const char* semicolon);

// A block runs its statements by recursion, and a package run inside a
// statement starts another statement loop, so statements inside statements
// use up the stack. Each level takes four tokens at least (a for loop whose
// update clause is the next for loop), so one script's tokens nest only half
// as deep as MAX_NESTING; package runs nested in one another could add up to
// far more.
[[noreturn]] void too_deeply_nested();

struct NestedStatement {
  NestedStatement() {
    if (statement_depth == MAX_NESTING) too_deeply_nested();
    ++statement_depth;
  }
  ~NestedStatement() { --statement_depth; }
  NestedStatement(const NestedStatement&) = delete;
  NestedStatement& operator=(const NestedStatement&) = delete;
};

// A statement without a prepared form, routed by its first token.
void route_statement();

// One statement from the cursor: its prepared form when it has one.
inline void run_statement() {
  count_step();
  NestedStatement level;
  if constexpr (prepared_forms)
    if (PreparedStatement* s = script.statement_at[current_token]) return s->run(*s);
  route_statement();
}

// The assignment statement, the cursor on the "=" after the name; its
// ";" alone (none in a for loop's update clause).
void execute_assignment(const Token& name);
void finish_assignment();

// if from its tokens, the cursor after the keyword; the blocks after the
// "{" that follows the condition, once its value is known.
void if_from_tokens();
void finish_if(bool value);

// The statements of a loop's body, from its first token up to its "}" (the
// token before `end`).
void run_body(int start, int end);

// A while loop's parts, read from its tokens on each run (the first test
// runs then, to find where the condition ends), and its passes from them.
struct WhileHeader {
  int condition = 0, body = 0, end = 0;
};
WhileHeader read_while_header();
void loop_while(const WhileHeader& h);

// A for loop's parts: each clause from its first token to the token after
// it, the body's first token and the token after the body.
struct ForHeader {
  int init = 0, init_end = 0, condition = 0, condition_end = 0, update = 0, update_end = 0, body = 0, end = 0;
};
ForHeader read_for_header();
void run_for_init(const ForHeader& h);
void run_for_update(const ForHeader& h);
void loop_for(const ForHeader& h);

void execute_print();
void execute_var();
void execute_if();
void execute_while();
void execute_for();

// ---- expressions ----------------------------------------------------------

// The whole expression at the cursor, from its tokens.
double parse_logic_or();

// The variable str() inside an expression leaves its text in.
inline constexpr char CALL_STR_RESULT[] = "__tmp_str_result";

// An expression function: a numeric argument (of_number), or a string
// literal (of_literal, whose value then depends on the tokens alone); what
// it gives, in one line, and the variable it also writes (null for none).
struct Function {
  const char* name;
  double (*of_number)(double);
  double (*of_literal)(const std::string&);
  const char* summary;
  const char* writes = nullptr;
};
const Function* find_function(std::string_view name);
// Every row of the table, in its order.
std::span<const Function> expression_functions();

}  // namespace velmor
