// The statement dispatcher: one statement from the token under the cursor,
// routed by its first token through a table built from the language's
// statement families.
#include <cstring>

#include "prepared.hpp"

namespace velmor {

namespace {

struct Route {
  Handler handler = nullptr;
  const char* semicolon = nullptr;
};

struct RoutingTable {
  Route by_type[TOKEN_TYPE_COUNT];
  std::vector<StatementRow> by_word;  // statements named by an identifier and "("

  RoutingTable() {
    for (std::span<const StatementRow> family : statement_families()) {
      for (const StatementRow& row : family) {
        if (row.word)
          by_word.push_back(row);
        else
          by_type[row.type] = {row.handler, row.semicolon};
      }
    }
  }
};

const RoutingTable& routes() {
  static const RoutingTable table;
  return table;
}

// Steps over the statement's first token the way advance does: the current
// line stays that of the token taken last.
void step() { ++current_token; }

void finish(const char* semicolon) {
  if (semicolon) consume(TOKEN_SEMICOLON, semicolon);
}

}  // namespace

// An assignment of an expression whose prepared form exists: the tokens are
// read once, when it first runs.
struct Assignment {
  bool prepared = false;
  const Expression* value = nullptr;  // owned by the token after the "="
};

namespace {

std::shared_ptr<const Assignment> prepare_assignment(int name) {
  auto a = std::make_shared<Assignment>();
  const Token& start = tokens[name + 2];
  if (edition.string_assignment && start.type == TOKEN_STRING) return a;
  if (!start.expression) start.expression = prepare_expression(name + 2);
  a->prepared = start.expression->prepared;
  a->value = start.expression.get();
  return a;
}

void finish_assignment() {
  // A for loop's update clause is written without ";".
  if (!in_for_loop_update) consume(TOKEN_SEMICOLON, say("Expected ';' after assignment", "Expected ';'"));
}

// The cursor is on the "=".
void execute_assignment(const Token& name) {
  if (!name.assignment) name.assignment = prepare_assignment(current_token - 1);
  if (name.assignment->prepared) {
    Variable* target = variable_of(name);
    if (!target) {
      take();
      error("Undefined variable: %s", name.text.c_str());
    }
    const Expression& value = *name.assignment->value;
    target->number = expression_value(value);
    target->is_string = 0;
    current_token = value.end;
    current_line = value.end_line;
    return finish_assignment();
  }
  take();  // the "="
  Variable* target = variable_of(name);
  if (!target) error("Undefined variable: %s", name.text.c_str());
  if (edition.string_assignment && check(TOKEN_STRING)) {
    target->string = peek().text;
    target->is_string = 1;
    take();
  } else {
    target->number = evaluate();
    target->is_string = 0;
  }
  finish_assignment();
}

void execute_identifier_statement() {
  const Token& name = peek();
  step();
  if (check(TOKEN_ASSIGN)) return execute_assignment(name);
  if (check(TOKEN_LPAREN)) {
    for (const StatementRow& row : routes().by_word) {
      if (name.text == row.word) {
        row.handler();
        return finish(row.semicolon);
      }
    }
  }
  if constexpr (!edition.found_text) error("Unexpected identifier");
  error("Unexpected identifier: %s", name.text.c_str());
}

// The beta edition reads any other statement start as an expression whose
// value is dropped; the end of input is then a missing expression.
void execute_expression_statement() {
  evaluate();
  consume(TOKEN_SEMICOLON, "Expected ';'");
}

}  // namespace

void execute_statement() {
  const Token& t = peek();
  if (t.type == TOKEN_IDENTIFIER) return execute_identifier_statement();
  const Route& route = routes().by_type[t.type];
  if (!route.handler) {
    if constexpr (edition.expression_statements) return execute_expression_statement();
    if (t.type == TOKEN_EOF) return;
    error("Unexpected token: %s", t.text.c_str());
  }
  step();
  route.handler();
  finish(route.semicolon);
}

}  // namespace velmor
