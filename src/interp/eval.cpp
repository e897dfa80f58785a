// The token walker's reading of expressions: the grammar of grammar.hpp
// with actions that compute, every value a double.
#include "interp.hpp"
#include "interp/grammar.hpp"

namespace velmor {

double evaluate() {
  if constexpr (prepared_forms) {
    const PreparedExpression* e = script.prepared.expressions[current_token];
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

// The walker's actions: the cursor is the interpreter's, every error is
// raised at the current line.
struct Evaluator {
  using Value = double;

  static const Token& peek() { return velmor::peek(); }
  static void take() { velmor::take(); }
  static int position() { return current_token; }
  static void expect(TokenType type, const char* message) { consume(type, message); }

  static double number(const Token& t) { return t.number; }
  static double variable(const Token& t) {
    Variable* v = variable_at(current_token - 1);
    if (!v) error(message::UNDEFINED_VARIABLE, t.text.c_str());
    return v->number;
  }
  static double prefix(Op op, double value) { return compute_prefix(op, value); }
  static void operator_taken(Op, int) {}
  static double binary(Op op, double left, double right, int) { return apply(op, left, right); }
  // A parenthesised expression may have a prepared form of its own.
  static double group() { return evaluate(); }
  static double call(const Function& f, double argument, int) { return f.of_number(argument); }
  static double literal_call(const Function& f, const Token& literal) { return f.of_literal(literal.text); }
  static void expression_ended() {}
  static grammar::NoGuard nest() { return {}; }

  [[noreturn]] static void fail(int, const char* message) { error("%s", message); }
  [[noreturn]] static void fail(int, const char* format, const char* text) { error(format, text); }
  [[noreturn]] static void fail_got(const char* message) { missing(message); }
  [[noreturn]] static void missing_value(const char* message) { missing(message); }
};

}  // namespace

double parse_logic_or() {
  Evaluator walker;
  return grammar::expression(walker);
}

double parse_operand_of(Level level) {
  Evaluator walker;
  return grammar::operand_of(walker, level);
}

double continue_from(Level level, double value) {
  Evaluator walker;
  return grammar::continue_from(walker, level, value);
}

}  // namespace velmor
