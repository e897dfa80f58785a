// The code of a prepared expression's nodes: for every operator and every
// kind of its operands, a function that evaluates the node, with its
// variables looked for or all found, and the tables that give a node its
// code. A table is made for a wrapper W, W<code>::run, so that the code can
// stand in place inside what runs it: the node itself, its truth as a
// condition, an assignment of it, an if or a loop that tests it.
#pragma once

#include <array>

#include "prepared/prepared.hpp"

namespace velmor {

// Finds a variable operand of the node, and switches the node to its found
// code once every variable it reads is found (expressions.cpp).
double find_operand(Node& n, Operand& o);

// How an operand is read: `found` once the node's variables are all found.
template <Operand::Kind K, bool found>
inline double operand(Node& n, Operand& o) {
  if constexpr (K == Operand::CONSTANT) return o.value;
  if constexpr (K == Operand::VARIABLE) {
    if constexpr (found) return *o.number;
    return o.number ? *o.number : find_operand(n, o);
  }
  if constexpr (K == Operand::NODE) return o.node->eval(*o.node);
}

template <Op op>
inline double apply(const Node& n, double left, double right) {
  if constexpr (checks_zero<op>)
    if (right == 0) error_at(n.line, "%s", zero_divisor<op>);
  return compute<op>(left, right);
}

// Both operands, left first, then the operator.
template <Op op, Operand::Kind L, Operand::Kind R, bool found>
double binary(Node& n) {
  double left = operand<L, found>(n, n.left);
  double right = operand<R, found>(n, n.right);
  return apply<op>(n, left, right);
}

template <Op op, Operand::Kind L, bool found>
double unary(Node& n) {
  double value = operand<L, found>(n, n.left);
  if constexpr (op == Op::CALL) {
    // str stores its text, and the store may be full: the core fails with
    // the current line, which must be the call's.
    current_line = n.line;
    return n.call(value);
  }
  if constexpr (op == Op::VALUE) return value;
  if constexpr (op != Op::CALL && op != Op::VALUE) return compute_prefix<op>(value);
}

// What a table holds for the code of a node: W<code>::run, for the node
// itself, for it as a condition or for an assignment of it.
template <Eval code>
struct NodeCode {
  static constexpr Eval run = code;
};

// A remainder by a number literal that is whole and not zero checks
// neither: the literal never changes.
template <Operand::Kind L, bool found>
double remainder_by_whole(Node& n) {
  return modulo_by_whole(operand<L, found>(n, n.left), n.right.value);
}

inline bool divides_by_whole(const Node& n) {
  return n.op == Op::MOD && n.right.kind == Operand::CONSTANT && n.right.value != 0 && is_whole(n.right.value);
}

// A condition's code: the node's own code in place, its value's truth.
template <Eval code>
bool truth(Node& n) {
  return is_true(code(n));
}

template <Eval code>
struct TestCode {
  static constexpr Test run = truth<code>;
};

template <class E, bool found>
struct AssignCode {
  template <Eval code>
  struct Of {
    static constexpr Step run = assign<E, found, code>;
  };
};

template <template <Eval> class W, bool found, Op op, Operand::Kind L>
constexpr auto binary_row() {
  return std::array{W<binary<op, L, Operand::CONSTANT, found>>::run, W<binary<op, L, Operand::VARIABLE, found>>::run,
                    W<binary<op, L, Operand::NODE, found>>::run};
}

template <template <Eval> class W, bool found, Op op>
constexpr auto binary_codes() {
  return std::array{binary_row<W, found, op, Operand::CONSTANT>(), binary_row<W, found, op, Operand::VARIABLE>(),
                    binary_row<W, found, op, Operand::NODE>()};
}

template <template <Eval> class W, bool found, Op op>
constexpr auto unary_codes() {
  return std::array{W<unary<op, Operand::CONSTANT, found>>::run, W<unary<op, Operand::VARIABLE, found>>::run,
                    W<unary<op, Operand::NODE, found>>::run};
}

inline constexpr int UNARY_CODES = static_cast<int>(Op::NONE) - BINARY_OPERATORS;  // prefix operators, CALL, VALUE

// The code for every operator (ORDER of Op) and every kind of its
// operands, with variables looked for or `found`.
template <template <Eval> class W, bool found = false>
struct Codes {
  static constexpr std::array binary = {
#define VELMOR_BINARY_CODES(token, name, ...) binary_codes<W, found, Op::name>(),
      VELMOR_BINARY_OPERATORS(VELMOR_BINARY_CODES)
#undef VELMOR_BINARY_CODES
  };
  static constexpr std::array unary = {
#define VELMOR_UNARY_CODES(token, name, ...) unary_codes<W, found, Op::name>(),
      VELMOR_PREFIX_OPERATORS(VELMOR_UNARY_CODES)
#undef VELMOR_UNARY_CODES
      unary_codes<W, found, Op::CALL>(), unary_codes<W, found, Op::VALUE>(),
  };
  static_assert(binary.size() == BINARY_OPERATORS && unary.size() == UNARY_CODES);
  static constexpr std::array by_whole = {W<remainder_by_whole<Operand::CONSTANT, found>>::run,
                                          W<remainder_by_whole<Operand::VARIABLE, found>>::run,
                                          W<remainder_by_whole<Operand::NODE, found>>::run};

  static auto of(const Node& n) {
    int op = static_cast<int>(n.op);
    if (divides_by_whole(n)) return by_whole[n.left.kind];
    if (is_binary(n.op)) return binary[op][n.left.kind][n.right.kind];
    return unary[op - BINARY_OPERATORS][n.left.kind];
  }
};

}  // namespace velmor
