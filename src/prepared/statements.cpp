// Prepared statements: an assignment keeps its target and its prepared
// value, every statement without a form of its own the routing row it ran
// by. Nothing is prepared that could fail: such a statement keeps running
// from its tokens. (Blocks, and the statements that hold them, are in
// blocks.cpp.)
#include "prepared/prepared.hpp"

namespace velmor {

// An assignment's target is looked up until it exists, then kept (the first
// record of a name never moves). A missing one fails on the "=".
Variable* find_target(const Statement& s) {
  Variable* target = variable_of(tokens[s.start]);
  if (!target) error_at(tokens[s.start + 1].line, "Undefined variable: %s", tokens[s.start].text.c_str());
  s.target = target;
  return target;
}

// After a prepared value is stored, in a for loop's update clause or when
// no ";" follows the value.
void finish_assignment_from_tokens(const Statement& s) {
  const Expression& value = *s.value;
  current_token = value.end;
  current_line = value.end_line;
  finish_assignment();
}

namespace {

Statement at(int start, void (*run)(const PreparedStatement&)) {
  Statement s;
  s.run = run;
  s.start = start;
  return s;
}

void run_assignment(const PreparedStatement& p) {
  const Statement& s = statement_of(p);
  current_token = s.start + 1;
  execute_assignment(tokens[s.start]);
}

void run_routed(const PreparedStatement& p) {
  const Statement& s = statement_of(p);
  current_token = s.start + 1;
  run_handler(s.handler, s.semicolon);
}

}  // namespace

// A string value, or one the parser must read, runs from the tokens. With
// its ";" right after the value, the assignment is a step of a block too.
const Statement& prepare_assignment(int name) {
  Statement s = at(name, run_assignment);
  if (edition.string_assignment && tokens[name + 2].type == TOKEN_STRING) return keep(s);
  const Expression& value = expression_at(name + 2);
  if (value.eval) {
    s.run = assignment_code(value);
    s.value = &value;
    s.root = value.root;
    const Token& after = tokens[value.end];
    if (after.type == TOKEN_SEMICOLON && after.line >= 1) {
      s.semicolon_line = after.line;
      s.step = assignment_step(value);
      s.resolved_step = found_assignment_step(value);
      s.next = value.end + 1;
    }
  }
  return keep(s);
}

// An assignment runs from its tokens the first time it is reached from
// the cursor, and is prepared when it is reached again: most statements
// outside loops run once, and reading their tokens costs less than
// preparing them. (Inside a loop's body, statements are prepared with the
// body when the loop first runs.)
void assign_prepared() {
  int name = current_token - 1;
  unsigned char& seen = script.prepared.seen[name];
  if (!seen) {
    seen = 1;
    ParsingTokens parsing;
    return execute_assignment(tokens[name]);
  }
  const Statement& s = prepare_assignment(name);
  s.run(s);
}

void keep_route(int start, Handler handler, const char* semicolon) {
  if (script.prepared.statements[start]) return;
  Statement s = at(start, run_routed);
  s.handler = handler;
  s.semicolon = semicolon;
  keep(s);
}

}  // namespace velmor
