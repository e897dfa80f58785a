// The expression evaluator: recursive descent over the token array, one
// level of operators.hpp after the other, every value a double.
#include <cmath>

#include "interp.hpp"

namespace velmor {

double evaluate() {
  if constexpr (prepared_forms) {
    const PreparedExpression* e = script.expression_at[current_token];
    if (e && e->eval) return run_expression(*e);
    return evaluate_prepared();
  }
  return parse_logic_or();
}

namespace {

// An operator applied to its operands, after the check of its right one.
double apply(Op op, double left, double right) {
  if (const char* zero = zero_divisors[static_cast<int>(op)]; zero && right == 0) error("%s", zero);
  return compute(op, left, right);
}

template <Level level>
double level_value();

// The operators of one level, continuing from a left operand already read.
template <Level level>
double level_rest(double left) {
  for (;;) {
    Op op = binary_at<level>(peek().type);
    if (op == Op::NONE) return left;
    take();
    double right = level_value<below(level)>();
    left = apply(op, left, right);
  }
}

template <Level level>
double level_value() {
  if constexpr (level == Level::UNARY)
    return parse_unary();
  else
    return level_rest<level>(level_value<below(level)>());
}

}  // namespace

double parse_logic_or() { return level_value<Level::LOGIC_OR>(); }

double parse_operand_of(Level level) {
  switch (level) {
    case Level::LOGIC_OR: return level_value<Level::LOGIC_AND>();
    case Level::LOGIC_AND: return level_value<Level::COMPARISON>();
    case Level::COMPARISON: return level_value<Level::TERM>();
    case Level::TERM: return level_value<Level::FACTOR>();
    default: return level_value<Level::UNARY>();
  }
}

double continue_from(Level level, double value) {
  switch (level) {
    case Level::UNARY:
    case Level::FACTOR: value = level_rest<Level::FACTOR>(value); [[fallthrough]];
    case Level::TERM: value = level_rest<Level::TERM>(value); [[fallthrough]];
    case Level::COMPARISON: value = level_rest<Level::COMPARISON>(value); [[fallthrough]];
    case Level::LOGIC_AND: value = level_rest<Level::LOGIC_AND>(value); [[fallthrough]];
    case Level::LOGIC_OR: value = level_rest<Level::LOGIC_OR>(value);
  }
  return value;
}

double parse_unary() {
  Op op = prefix_at(peek().type);
  if (op == Op::NONE) return parse_primary();
  take();
  return compute_prefix(op, parse_unary());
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
      Variable* v = variable_at(current_token - 1);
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
