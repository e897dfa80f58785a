// The operators, one row each: everything about an operator is said here
// once, and the evaluator's levels, the prepared forms and print's first
// operator all read it from here.
#pragma once

#include <array>
#include <cmath>
#include <type_traits>

#include "interp/token_list.hpp"

namespace velmor {

inline bool is_true(double value) { return value != 0; }  // NaN is true, -0 false

// Whole numbers up to 2^53 take the faster integer remainder, which is
// exact as fmod is.
inline constexpr double WHOLE_REMAINDER_BOUND = 9007199254740992.0;  // 2^53

inline bool is_whole(double value) {
  return std::fabs(value) <= WHOLE_REMAINDER_BOUND && static_cast<double>(static_cast<long long>(value)) == value;
}

// The remainder by a whole right operand that is not zero, as fmod gives
// it: the result has the sign of the left operand, also when it is zero.
inline double modulo_by_whole(double left, double right) {
  if (is_whole(left)) {
    long long m = static_cast<long long>(left) % static_cast<long long>(right);
    return m == 0 ? std::copysign(0.0, left) : static_cast<double>(m);
  }
  return std::fmod(left, right);
}

// The floating-point remainder, as fmod gives it.
inline double modulo(double left, double right) {
  if (right != 0 && is_whole(right)) return modulo_by_whole(left, right);
  return std::fmod(left, right);
}

// The precedence levels, loosest first. Each binary level reads its
// operands from the level below it; UNARY is the prefix operators and, under
// them, the primary expressions.
enum class Level : unsigned char { LOGIC_OR, LOGIC_AND, COMPARISON, TERM, FACTOR, UNARY };

constexpr Level below(Level level) { return static_cast<Level>(static_cast<int>(level) + 1); }

// The binary operators: token, name, level, whether the edition has it, the
// message of a zero right operand (null: any right operand will do), and the
// value, of the left operand l and the right operand r. Both operands are
// always evaluated: there is no short-circuit. An edition's lexer makes no
// token of an operator it lacks ("%", ">=", "<="); "&&" and "||" are made
// but end the expression in an edition without them.
#define VELMOR_BINARY_OPERATORS(X)                                                         \
  X(TOKEN_OR, OR, LOGIC_OR, edition.logical, nullptr, is_true(l) || is_true(r) ? 1 : 0)    \
  X(TOKEN_AND, AND, LOGIC_AND, edition.logical, nullptr, is_true(l) && is_true(r) ? 1 : 0) \
  X(TOKEN_EQ, EQ, COMPARISON, true, nullptr, l == r ? 1 : 0)                               \
  X(TOKEN_NE, NE, COMPARISON, true, nullptr, l != r ? 1 : 0)                               \
  X(TOKEN_LT, LT, COMPARISON, true, nullptr, l < r ? 1 : 0)                                \
  X(TOKEN_GT, GT, COMPARISON, true, nullptr, l > r ? 1 : 0)                                \
  X(TOKEN_LE, LE, COMPARISON, true, nullptr, l <= r ? 1 : 0)                               \
  X(TOKEN_GE, GE, COMPARISON, true, nullptr, l >= r ? 1 : 0)                               \
  X(TOKEN_PLUS, ADD, TERM, true, nullptr, l + r)                                           \
  X(TOKEN_MINUS, SUB, TERM, true, nullptr, l + -r)                                         \
  X(TOKEN_STAR, MUL, FACTOR, true, nullptr, l * r)                                         \
  X(TOKEN_SLASH, DIV, FACTOR, true, message::DIVISION_BY_ZERO, l / r)                      \
  X(TOKEN_PERCENT, MOD, FACTOR, true, message::MODULO_BY_ZERO, modulo(l, r))

// The prefix operators: token, name, whether the edition has them, and the
// value of the operand v.
#define VELMOR_PREFIX_OPERATORS(X)             \
  X(TOKEN_MINUS, NEG, edition.unary, -v)       \
  X(TOKEN_NOT, NOT, edition.unary, v == 0 ? 1 : 0)

// ORDER: the binary operators, then the prefix ones, as listed above; then
// what only the prepared forms have (CALL, VALUE), and NONE. Every table
// indexed by Op is expanded from the lists in this order.
enum class Op : unsigned char {
#define VELMOR_OP_NAME(token, name, ...) name,
  VELMOR_BINARY_OPERATORS(VELMOR_OP_NAME) VELMOR_PREFIX_OPERATORS(VELMOR_OP_NAME)
#undef VELMOR_OP_NAME
  CALL,   // an expression function applied to its argument
  VALUE,  // the operand itself: the root of an expression that is a single operand
  NONE,   // no operator
};

#define VELMOR_COUNT(...) +1
inline constexpr int BINARY_OPERATORS = 0 VELMOR_BINARY_OPERATORS(VELMOR_COUNT);
inline constexpr int PREFIX_OPERATORS = 0 VELMOR_PREFIX_OPERATORS(VELMOR_COUNT);
#undef VELMOR_COUNT
static_assert(static_cast<int>(Op::CALL) == BINARY_OPERATORS + PREFIX_OPERATORS, "Op follows the lists");

constexpr bool is_binary(Op op) { return static_cast<int>(op) < BINARY_OPERATORS; }

inline constexpr Level binary_levels[] = {
#define VELMOR_OP_LEVEL(token, name, level, ...) Level::level,
    VELMOR_BINARY_OPERATORS(VELMOR_OP_LEVEL)
#undef VELMOR_OP_LEVEL
};
static_assert(std::size(binary_levels) == BINARY_OPERATORS);

constexpr Level level_of(Op binary) { return binary_levels[static_cast<int>(binary)]; }

// The binary operator a token writes in this edition, or NONE.
inline constexpr auto binary_of_token = [] {
  std::array<Op, TOKEN_TYPE_COUNT> ops{};
  ops.fill(Op::NONE);
#define VELMOR_OP_TOKEN(token, name, level, in_edition, ...) \
  if (in_edition) ops[token] = Op::name;
  VELMOR_BINARY_OPERATORS(VELMOR_OP_TOKEN)
#undef VELMOR_OP_TOKEN
  return ops;
}();

// The operator of the level that a token writes, or NONE.
template <Level level>
inline Op binary_at(TokenType type) {
  Op op = binary_of_token[type];
  return op != Op::NONE && level_of(op) == level ? op : Op::NONE;
}

// The prefix operator a token writes in this edition, or NONE.
inline Op prefix_at(TokenType type) {
#define VELMOR_OP_PREFIX(token, name, in_edition, ...) \
  if (in_edition && type == token) return Op::name;
  VELMOR_PREFIX_OPERATORS(VELMOR_OP_PREFIX)
#undef VELMOR_OP_PREFIX
  return Op::NONE;
}

// What a binary operator computes, the zero check left to the caller.
template <Op op>
inline double compute(double l, double r) {
#define VELMOR_OP_COMPUTE(token, name, level, in_edition, zero, ...) \
  if constexpr (op == Op::name) return __VA_ARGS__;
  VELMOR_BINARY_OPERATORS(VELMOR_OP_COMPUTE)
#undef VELMOR_OP_COMPUTE
}

// What a prefix operator computes.
template <Op op>
inline double compute_prefix(double v) {
#define VELMOR_OP_PREFIX_COMPUTE(token, name, in_edition, ...) \
  if constexpr (op == Op::name) return __VA_ARGS__;
  VELMOR_PREFIX_OPERATORS(VELMOR_OP_PREFIX_COMPUTE)
#undef VELMOR_OP_PREFIX_COMPUTE
}

// The message a binary operator fails with when its right operand is zero,
// or null when it never fails.
template <Op op>
inline constexpr const char* zero_divisor = [] {
  const char* message = nullptr;
#define VELMOR_OP_ZERO(token, name, level, in_edition, zero, ...) \
  if (op == Op::name) message = zero;
  VELMOR_BINARY_OPERATORS(VELMOR_OP_ZERO)
#undef VELMOR_OP_ZERO
  return message;
}();

// Whether it fails on a zero right operand at all: told by the row's type,
// since comparing a message's address with null is no constant expression
// in every build (the sanitized one).
template <Op op>
inline constexpr bool checks_zero = [] {
  bool checks = false;
#define VELMOR_OP_CHECKS(token, name, level, in_edition, zero, ...) \
  if (op == Op::name) checks = !std::is_same_v<std::decay_t<decltype(zero)>, std::nullptr_t>;
  VELMOR_BINARY_OPERATORS(VELMOR_OP_CHECKS)
#undef VELMOR_OP_CHECKS
  return checks;
}();

inline constexpr const char* zero_divisors[] = {
#define VELMOR_OP_ZERO_ROW(token, name, ...) zero_divisor<Op::name>,
    VELMOR_BINARY_OPERATORS(VELMOR_OP_ZERO_ROW)
#undef VELMOR_OP_ZERO_ROW
};
static_assert(std::size(zero_divisors) == BINARY_OPERATORS);

// The same for an operator known only at run time.
inline double compute(Op op, double l, double r) {
  switch (op) {
#define VELMOR_OP_CASE(token, name, ...) \
  case Op::name:                         \
    return compute<Op::name>(l, r);
    VELMOR_BINARY_OPERATORS(VELMOR_OP_CASE)
#undef VELMOR_OP_CASE
    default:
      return 0;
  }
}

inline double compute_prefix(Op op, double v) {
  switch (op) {
#define VELMOR_OP_PREFIX_CASE(token, name, ...) \
  case Op::name:                                \
    return compute_prefix<Op::name>(v);
    VELMOR_PREFIX_OPERATORS(VELMOR_OP_PREFIX_CASE)
#undef VELMOR_OP_PREFIX_CASE
    default:
      return v;
  }
}

}  // namespace velmor
