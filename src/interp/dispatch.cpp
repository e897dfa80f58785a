// The statement dispatcher: one statement from the token under the cursor,
// routed by its first token through a table built from the language's
// statement families.
#include <climits>
#include <cstring>

#include "interp.hpp"
#include "interp/walker.hpp"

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

// Built before the first script runs, so that routing a statement costs no
// check of whether the table exists yet.
const RoutingTable routing_table;

const RoutingTable& routes() { return routing_table; }

// Steps over the statement's first token the way advance does: the current
// line stays that of the token taken last.
void step() { ++current_token; }

}  // namespace

void run_handler(Handler handler, const char* semicolon) {
  handler();
  if (semicolon) consume(TOKEN_SEMICOLON, semicolon);
}

void finish_assignment() {
  // A for loop's update clause is written without ";".
  if (!in_for_loop_update) consume(TOKEN_SEMICOLON, message::ASSIGNMENT_SEMICOLON);
}

void execute_assignment(const Token& name) {
  Evaluator walker;
  grammar::assignment(walker, token_index(name));
}

namespace {

void execute_identifier_statement() {
  const Token& name = peek();
  step();
  if (check(TOKEN_ASSIGN)) {
    if constexpr (prepared_forms) return assign_prepared();
    return execute_assignment(name);
  }
  if (check(TOKEN_LPAREN)) {
    for (const StatementRow& row : routes().by_word) {
      if (name.text == row.word) return run_handler(row.handler, row.semicolon);
    }
  }
  if constexpr (!edition.found_text) error(message::UNEXPECTED_IDENTIFIER_UNNAMED);
  error(message::UNEXPECTED_IDENTIFIER, name.text.c_str());
}

// The beta edition reads any other statement start as an expression whose
// value is dropped; the end of input is then a missing expression.
void execute_expression_statement() {
  evaluate();
  consume(TOKEN_SEMICOLON, message::EXPECTED_SEMICOLON);
}

}  // namespace

void too_deeply_nested() { error(message::TOO_DEEPLY_NESTED, MAX_NESTING); }

#ifdef VELMOR_FUZZ
long fuzz_steps_left = LONG_MAX;

void count_step() {
  if (--fuzz_steps_left < 0) error(message::FUZZ_STEP_LIMIT);
}
#endif

// A statement that has no prepared form: routed by its first token.
[[gnu::noinline]] void route_statement() {
  const Token& t = peek();
  if (t.type == TOKEN_IDENTIFIER) return execute_identifier_statement();
  const Route& route = routes().by_type[t.type];
  if (!route.handler) {
    if constexpr (edition.expression_statements) return execute_expression_statement();
    if (t.type == TOKEN_EOF) return;
    error(message::UNEXPECTED_TOKEN, t.text.c_str());
  }
  int start = current_token;
  step();
  run_handler(route.handler, route.semicolon);
  if constexpr (prepared_forms) keep_route(start, route.handler, route.semicolon);
}

void execute_statement() { run_statement(); }

}  // namespace velmor
