// Prepared statements: the layer's tables, an assignment that keeps its
// target and its prepared value, and every statement without a form of its
// own kept with the routing row it ran by. Nothing is prepared that could
// fail: such a statement keeps running from its tokens. (Blocks, and the
// statements that hold them, are in blocks.cpp.)
#include "prepared/prepared.hpp"

namespace velmor {

void prepare_tables(int count) {
  auto t = std::make_shared<PreparedTables>();
  size_t n = static_cast<size_t>(count);
  t->statements.assign(n, nullptr);
  t->expressions.assign(n, nullptr);
  t->var_slots.assign(n, -1);
  t->seen.assign(n, 0);
  script.statement_at = t->statements.data();
  script.expression_at = t->expressions.data();
  script.prepared = std::move(t);
}

namespace {

// Kept out of line, as the misses of store_result are: the lookup's
// temporaries would give every hit a stack canary to set and check.
[[gnu::noinline]] Variable* find_and_remember(int index) {
  Variable* v = find_variable(tokens[index].text);
  // Only a hit is remembered: a missing name may be declared later.
  if (v) tables().var_slots[index] = static_cast<int>(v - vars);
  return v;
}

}  // namespace

Variable* prepared_variable(int index) {
  int slot = tables().var_slots[index];
  return slot >= 0 ? &vars[slot] : find_and_remember(index);
}

Variable* find_target(Assignment& s) {
  Variable* target = variable_of(tokens[s.start]);
  if (!target) error_at(tokens[s.start + 1].line, message::UNDEFINED_VARIABLE, tokens[s.start].text.c_str());
  s.target = target;
  return target;
}

void finish_assignment_from_tokens(Assignment& s) {
  current_token = s.value->end;
  leave(s.value_last);
  finish_assignment();
}

void run_routed(PreparedStatement& p) {
  const Routed& s = static_cast<const Routed&>(p);
  current_token = s.start + 1;
  run_handler(s.handler, s.semicolon);
}

namespace {

Statement& keep_routed(int start, Handler handler, const char* semicolon) {
  Routed s;
  s.run = run_routed;
  s.start = start;
  s.handler = handler;
  s.semicolon = semicolon;
  return keep(s);
}

// The assignment from its tokens, the cursor on its "=".
void assignment_from_tokens() { execute_assignment(tokens[current_token - 1]); }

}  // namespace

// A string value, or one the parser must read, runs from the tokens. With
// its ";" right after the value, the assignment is a step of a block too.
Statement& prepare_assignment(int name) {
  if (edition.string_assignment && tokens[name + 2].type == TOKEN_STRING)
    return keep_routed(name, assignment_from_tokens, nullptr);
  Expression& value = expression_at(name + 2);
  if (!value.eval) return keep_routed(name, assignment_from_tokens, nullptr);
  Assignment s;
  s.start = name;
  s.value = &value;
  s.root = value.root;
  s.value_last = taken(value.end - 1);
  s.run = assignment_code<Exit::STATEMENT, false>(*s.root);
  const Token& after = tokens[value.end];
  if (after.type == TOKEN_SEMICOLON && after.line >= 1) {
    s.semicolon = taken(value.end);
    s.step = assignment_code<Exit::STEP, false>(*s.root);
    s.found_step = assignment_code<Exit::STEP, true>(*s.root);
    s.flat = assignment_code<Exit::FLAT, false>(*s.root);
    s.found_flat = assignment_code<Exit::FLAT, true>(*s.root);
    s.next = value.end + 1;
  }
  return keep(s);
}

Assignment* assignment_at(int name) {
  PreparedStatement* kept = tables().statements[name];
  PreparedStatement& s = kept ? *kept : prepare_assignment(name);
  return s.run == run_routed ? nullptr : &assignment_of(s);
}

// An assignment runs from its tokens the first time it is reached from
// the cursor, and is prepared when it is reached again: most statements
// outside loops run once, and reading their tokens costs less than
// preparing them. (Inside a loop's body, statements are prepared with the
// body when the loop first runs.)
void assign_prepared() {
  int name = current_token - 1;
  unsigned char& seen = tables().seen[name];
  if (!seen) {
    seen = 1;
    ParsingTokens parsing;
    return execute_assignment(tokens[name]);
  }
  Statement& s = prepare_assignment(name);
  s.run(s);
}

void keep_route(int start, Handler handler, const char* semicolon) {
  if (!tables().statements[start]) keep_routed(start, handler, semicolon);
}

}  // namespace velmor
