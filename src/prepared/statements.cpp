// Prepared statements: an assignment keeps its target and its prepared
// value, an if its prepared condition, every other statement the routing
// row it ran by. Nothing is prepared that could fail: such a statement
// keeps running from its tokens.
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

// The statement, kept where it starts.
const Statement& keep(const Statement& s) {
  auto kept = std::make_shared<const Statement>(s);
  const Statement& form = *kept;
  script.prepared.statements[s.start] = &form;
  script.prepared.forms.push_back(std::move(kept));
  return form;
}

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

const Statement& prepare_assignment(int name) {
  Statement s = at(name, run_assignment);
  if (edition.string_assignment && tokens[name + 2].type == TOKEN_STRING) return keep(s);
  const Expression& value = expression_at(name + 2);
  if (value.eval) {
    s.run = assignment_code(value);
    s.value = &value;
    const Token& after = tokens[value.end];
    if (after.type == TOKEN_SEMICOLON && after.line >= 1) s.semicolon_line = after.line;
  }
  return keep(s);
}

void run_routed(const PreparedStatement& p) {
  const Statement& s = statement_of(p);
  current_token = s.start + 1;
  run_handler(s.handler, s.semicolon);
}

void run_if(const PreparedStatement& p) {
  current_token = statement_of(p).start + 1;
  if_from_tokens();
}

// "if (" condition ") {" with a prepared condition: the condition's value,
// and the ")" and "{" taken.
void run_prepared_if(const PreparedStatement& p) {
  const Expression& condition = *statement_of(p).value;
  bool value = is_true(expression_value(condition));
  current_token = condition.end + 2;
  current_line = tokens[condition.end + 1].line;
  finish_if(value);
}

const Statement& prepare_if(int keyword) {
  Statement s = at(keyword, run_if);
  if (tokens[keyword + 1].type != TOKEN_LPAREN) return keep(s);
  const Expression& condition = expression_at(keyword + 2);
  if (condition.eval && tokens[condition.end].type == TOKEN_RPAREN &&
      tokens[condition.end + 1].type == TOKEN_LBRACE) {
    s.run = run_prepared_if;
    s.value = &condition;
  }
  return keep(s);
}

}  // namespace

void assign_prepared() {
  const Statement& s = prepare_assignment(current_token - 1);
  s.run(s);
}

// The first run prepares the statement; later runs start from that form
// (run_statement finds it at the keyword).
void if_prepared() {
  const Statement& s = prepare_if(current_token - 1);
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
