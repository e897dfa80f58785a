// The token walker's actions for the grammar (grammar.hpp): the cursor is
// the interpreter's, values are computed as they are read, and every error
// is raised at the current line.
#pragma once

#include "interp/grammar.hpp"

namespace velmor {

struct Evaluator : RunningReader {
  using Value = double;

  // ---- expressions ----
  static double number(const Token& t) { return t.number; }
  static double variable(const Token& t) {
    Variable* v = variable_at(current_token - 1);
    if (!v) error(message::UNDEFINED_VARIABLE, t.text.c_str());
    return v->number;
  }
  static double prefix(Op op, double value) { return compute_prefix(op, value); }
  static void operator_taken(Op, int) {}
  // An operator applied to its operands, after the check of its right one.
  static double binary(Op op, double left, double right, int) {
    if (const char* zero = zero_divisors[static_cast<int>(op)]; zero && right == 0) error("%s", zero);
    return compute(op, left, right);
  }
  // A parenthesised expression may have a prepared form of its own.
  static double group() { return evaluate(); }
  static double call(const Function& f, double argument, int) { return f.of_number(argument); }
  static double literal_call(const Function& f, const Token& literal) { return f.of_literal(literal.text); }
  static void expression_ended() {}
  static grammar::NoGuard nest() { return {}; }

  [[noreturn]] static void fail_got(const char* message) { missing(message); }
  [[noreturn]] static void missing_value(const char* message) { missing(message); }
  [[noreturn]] static void missing_name(const char* message) { missing(message); }

  // ---- statements ----
  static double value() { return evaluate(); }

  static void declaring() { check_variable_room(); }
  // Appended only now: a result variable the value created stands before it.
  static void declare(int name, const Token* literal, double number) {
    Variable* v = create_variable(tokens[name].text);
    v->is_string = literal != nullptr;
    if (literal) v->string = literal->text;
    v->number = number;
  }

  static Variable* target(int name) {
    Variable* target = variable_of(tokens[name]);
    if (!target) error(message::UNDEFINED_VARIABLE, tokens[name].text.c_str());
    return target;
  }
  static void assign(Variable* target, const Token* literal, double number) {
    if (literal) {
      target->string = literal->text;
      target->is_string = 1;
    } else {
      target->number = number;
      target->is_string = 0;
    }
  }
  static void assignment_end() { finish_assignment(); }
};

}  // namespace velmor
