// The expression evaluator: recursive descent over the token array, one
// function per precedence level, every value a double. Both operands of every
// operator are always evaluated: there is no short-circuit.
#include <cmath>

#include "prepared.hpp"

namespace velmor {

namespace {

// Set while an expression that has no prepared form runs from the tokens.
// Its inner expressions then run from the tokens as well: preparing each of
// them would fail again for the same reason, at every nested "(", and make
// a deeply nested expression cost the square of its depth.
bool parsing_tokens = false;

}  // namespace

double evaluate() {
  if constexpr (!prepared_forms) return parse_logic_or();
  if (parsing_tokens) return parse_logic_or();
  const Token& start = peek();
  const Expression* e = start.expression.get();
  if (!e) {
    start.expression = prepare_expression(current_token);
    e = start.expression.get();
  }
  if (e->prepared) return run_expression(*e);
  struct ParsingTokens {
    ParsingTokens() { parsing_tokens = true; }
    ~ParsingTokens() { parsing_tokens = false; }
  } parsing;
  return parse_logic_or();
}

double parse_logic_or() { return logic_or_rest(parse_logic_and()); }

// An edition without "&&" and "||" ends an expression at them.
double logic_or_rest(double left) {
  while (edition.logical && check(TOKEN_OR)) {
    take();
    double right = parse_logic_and();
    left = is_true(left) || is_true(right) ? 1 : 0;
  }
  return left;
}

double parse_logic_and() { return logic_and_rest(parse_comparison()); }

double logic_and_rest(double left) {
  while (edition.logical && check(TOKEN_AND)) {
    take();
    double right = parse_comparison();
    left = is_true(left) && is_true(right) ? 1 : 0;
  }
  return left;
}

double parse_comparison() { return comparison_rest(parse_term()); }

double comparison_rest(double left) {
  for (;;) {
    TokenType op = peek().type;
    if (op != TOKEN_EQ && op != TOKEN_NE && op != TOKEN_LT && op != TOKEN_GT && op != TOKEN_LE &&
        op != TOKEN_GE)
      return left;
    take();
    double right = parse_term();
    bool holds = op == TOKEN_EQ   ? left == right
                 : op == TOKEN_NE ? left != right
                 : op == TOKEN_LT ? left < right
                 : op == TOKEN_GT ? left > right
                 : op == TOKEN_LE ? left <= right
                                  : left >= right;
    left = holds ? 1 : 0;
  }
}

double parse_term() { return term_rest(parse_factor()); }

double term_rest(double left) {
  for (;;) {
    TokenType op = peek().type;
    if (op != TOKEN_PLUS && op != TOKEN_MINUS) return left;
    take();
    double right = parse_factor();
    left = op == TOKEN_PLUS ? left + right : left + -right;
  }
}

double parse_factor() { return factor_rest(parse_unary()); }

double factor_rest(double left) {
  for (;;) {
    TokenType op = peek().type;
    if (op != TOKEN_STAR && op != TOKEN_SLASH && op != TOKEN_PERCENT) return left;
    take();
    double right = parse_unary();
    if (op == TOKEN_STAR) {
      left = left * right;
    } else if (op == TOKEN_SLASH) {
      if (right == 0) error("Division by zero");
      left = left / right;
    } else {
      if (right == 0) error("Modulo by zero");
      left = modulo(left, right);
    }
  }
}

double parse_unary() {
  if constexpr (!edition.unary) return parse_primary();
  if (check(TOKEN_MINUS)) {
    take();
    return -parse_unary();
  }
  if (check(TOKEN_NOT)) {
    take();
    return parse_unary() == 0 ? 1 : 0;
  }
  return parse_primary();
}

double parse_primary() {
  const Token& t = peek();
  switch (t.type) {
    case TOKEN_NUMBER:
      take();
      return t.number;
    case TOKEN_IDENTIFIER: {
      take();
      // A name followed by "(" is a call, whatever variables exist.
      if constexpr (edition.calls)
        if (check(TOKEN_LPAREN)) return parse_call(t.text);
      Variable* v = variable_of(t);
      if (!v) error("Undefined variable: %s", t.text.c_str());
      return v->number;
    }
    case TOKEN_STRING:
      take();
      error("Cannot use string in expression");
    case TOKEN_LPAREN: {
      take();
      double value = evaluate();
      consume(TOKEN_RPAREN, "Expected ')'");
      return value;
    }
    default:
      error_got("Expected expression", t);
  }
}

}  // namespace velmor
