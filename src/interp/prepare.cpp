// Preparing expressions: the evaluator's grammar read once into nodes, and
// the nodes evaluated without the tokens. Anything the parser would report
// (a string literal, a missing operand or ")", an unknown function) is left
// to the parser: such an expression is not prepared, and runs as before.
#include <array>
#include <cmath>

#include "prepared.hpp"

namespace velmor {

namespace {

struct Unprepared {};

void finish(std::vector<Node>& nodes);

// Mirrors the precedence levels of eval.cpp, building nodes instead of values.
class Preparer {
 public:
  explicit Preparer(int start) : pos_(start) {}

  std::shared_ptr<const Expression> run() {
    auto e = std::make_shared<Expression>();
    try {
      Operand root = logic_or();
      if (root.kind != Operand::NODE || root.index != static_cast<int>(nodes_.size()) - 1)
        node(Op::VALUE, root);
    } catch (const Unprepared&) {
      return e;
    }
    e->prepared = true;
    e->nodes = std::move(nodes_);
    finish(e->nodes);
    e->end = pos_;
    e->end_line = last_line();
    return e;
  }

 private:
  TokenType type() const { return tokens[pos_].type; }
  int last_line() const { return tokens[pos_ - 1].line; }

  // Entered for every "(", call and prefix operator: an expression nested deeper
  // than PREPARED_DEPTH is left to the parser, whose frames are smaller.
  struct Nested {
    explicit Nested(int& depth) : depth_(depth) {
      if (++depth_ > PREPARED_DEPTH) throw Unprepared();
    }
    ~Nested() { --depth_; }
    int& depth_;
  };

  void expect(TokenType t) {
    if (type() != t) throw Unprepared();
    ++pos_;
  }

  Operand node(Op op, Operand left, Operand right = {}) {
    nodes_.push_back({op, last_line(), left, right});
    Operand o;
    o.kind = Operand::NODE;
    o.index = static_cast<int>(nodes_.size()) - 1;
    return o;
  }

  Operand logic_or() {
    Operand left = logic_and();
    while (edition.logical && type() == TOKEN_OR) {
      ++pos_;
      Operand right = logic_and();
      left = node(Op::OR, left, right);
    }
    return left;
  }

  Operand logic_and() {
    Operand left = comparison();
    while (edition.logical && type() == TOKEN_AND) {
      ++pos_;
      Operand right = comparison();
      left = node(Op::AND, left, right);
    }
    return left;
  }

  static bool comparison_op(TokenType t, Op& op) {
    switch (t) {
      case TOKEN_EQ: op = Op::EQ; return true;
      case TOKEN_NE: op = Op::NE; return true;
      case TOKEN_LT: op = Op::LT; return true;
      case TOKEN_GT: op = Op::GT; return true;
      case TOKEN_LE: op = Op::LE; return true;
      case TOKEN_GE: op = Op::GE; return true;
      default: return false;
    }
  }

  Operand comparison() {
    Operand left = term();
    Op op;
    while (comparison_op(type(), op)) {
      ++pos_;
      Operand right = term();
      left = node(op, left, right);
    }
    return left;
  }

  Operand term() {
    Operand left = factor();
    while (type() == TOKEN_PLUS || type() == TOKEN_MINUS) {
      Op op = type() == TOKEN_PLUS ? Op::ADD : Op::SUB;
      ++pos_;
      Operand right = factor();
      left = node(op, left, right);
    }
    return left;
  }

  Operand factor() {
    Operand left = unary();
    while (type() == TOKEN_STAR || type() == TOKEN_SLASH || type() == TOKEN_PERCENT) {
      Op op = type() == TOKEN_STAR ? Op::MUL : type() == TOKEN_SLASH ? Op::DIV : Op::MOD;
      ++pos_;
      Operand right = unary();
      left = node(op, left, right);  // a zero divisor shows the line of its last token
    }
    return left;
  }

  Operand unary() {
    if constexpr (!edition.unary) return primary();
    if (type() == TOKEN_MINUS || type() == TOKEN_NOT) {
      Nested nested(depth_);
      Op op = type() == TOKEN_MINUS ? Op::NEG : Op::NOT;
      ++pos_;
      Operand value = unary();
      return node(op, value);
    }
    return primary();
  }

  Operand primary() {
    const Token& t = tokens[pos_];
    Operand o;
    switch (t.type) {
      case TOKEN_NUMBER:
        ++pos_;
        o.value = t.number;
        return o;
      case TOKEN_IDENTIFIER:
        ++pos_;
        if constexpr (edition.calls)
          if (type() == TOKEN_LPAREN) return call(t.text);
        o.kind = Operand::VARIABLE;
        o.index = pos_ - 1;
        return o;
      case TOKEN_LPAREN: {
        Nested nested(depth_);
        ++pos_;
        o = logic_or();
        expect(TOKEN_RPAREN);
        return o;
      }
      default:
        throw Unprepared();
    }
  }

  Operand call(const std::string& name) {
    Nested nested(depth_);
    ++pos_;  // the "("
    const Function* f = find_function(name);
    if (!f) throw Unprepared();
    if (f->of_literal) {
      if (type() != TOKEN_STRING) throw Unprepared();
      Operand o;
      o.value = f->of_literal(tokens[pos_].text);  // a literal's value never changes
      ++pos_;
      expect(TOKEN_RPAREN);
      return o;
    }
    Operand argument = logic_or();
    expect(TOKEN_RPAREN);
    Operand o = node(Op::CALL, argument);
    nodes_.back().call = f->of_number;
    return o;
  }

  int pos_;
  int depth_ = 0;
  std::vector<Node> nodes_;
};

// Kept out of line so that reading a variable already found stays a load.
[[gnu::noinline]] double variable_value(const Operand& o) {
  const Token& name = tokens[o.index];
  Variable* v = variable_of(name);
  if (!v) {
    current_line = name.line;
    error("Undefined variable: %s", name.text.c_str());
  }
  o.number = &v->number;
  return v->number;
}

template <Operand::Kind K>
inline double operand(const Operand& o) {
  if constexpr (K == Operand::CONSTANT) return o.value;
  if constexpr (K == Operand::VARIABLE) return o.number ? *o.number : variable_value(o);
  if constexpr (K == Operand::NODE) return o.node->eval(*o.node);
}

[[noreturn]] void fail_at(const Node& n, const char* message) {
  current_line = n.line;
  error("%s", message);
}

template <Op op>
inline double apply(const Node& n, double left, double right) {
  if constexpr (op == Op::OR) return is_true(left) || is_true(right) ? 1 : 0;
  if constexpr (op == Op::AND) return is_true(left) && is_true(right) ? 1 : 0;
  if constexpr (op == Op::EQ) return left == right ? 1 : 0;
  if constexpr (op == Op::NE) return left != right ? 1 : 0;
  if constexpr (op == Op::LT) return left < right ? 1 : 0;
  if constexpr (op == Op::GT) return left > right ? 1 : 0;
  if constexpr (op == Op::LE) return left <= right ? 1 : 0;
  if constexpr (op == Op::GE) return left >= right ? 1 : 0;
  if constexpr (op == Op::ADD) return left + right;
  if constexpr (op == Op::SUB) return left + -right;
  if constexpr (op == Op::MUL) return left * right;
  if constexpr (op == Op::DIV) {
    if (right == 0) fail_at(n, "Division by zero");
    return left / right;
  }
  if constexpr (op == Op::MOD) {
    if (right == 0) fail_at(n, "Modulo by zero");
    return modulo(left, right);
  }
}

// Both operands, left first, then the operator.
template <Op op, Operand::Kind L, Operand::Kind R>
double binary(const Node& n) {
  double left = operand<L>(n.left);
  double right = operand<R>(n.right);
  return apply<op>(n, left, right);
}

template <Op op, Operand::Kind L>
double unary(const Node& n) {
  double value = operand<L>(n.left);
  if constexpr (op == Op::NEG) return -value;
  if constexpr (op == Op::NOT) return value == 0 ? 1 : 0;
  if constexpr (op == Op::CALL) {
    current_line = n.line;  // what str's result variable may fail with
    return n.call(value);
  }
  if constexpr (op == Op::VALUE) return value;
}

using Eval = double (*)(const Node&);
using Run = void (*)(const Statement&);

template <Eval code>
void assign(const Statement& s) {
  Variable* target = target_of(s);
  target->number = code(s.value->nodes.back());
  target->is_string = 0;
  finish_assignment(s);
}

template <Op op, Operand::Kind L>
constexpr std::array<Run, 3> assigns_left() {
  return {assign<binary<op, L, Operand::CONSTANT>>, assign<binary<op, L, Operand::VARIABLE>>,
          assign<binary<op, L, Operand::NODE>>};
}

template <Op op>
constexpr std::array<std::array<Run, 3>, 3> assigns() {
  return {assigns_left<op, Operand::CONSTANT>(), assigns_left<op, Operand::VARIABLE>(),
          assigns_left<op, Operand::NODE>()};
}

template <Op op>
constexpr std::array<Run, 3> unary_assigns() {
  return {assign<unary<op, Operand::CONSTANT>>, assign<unary<op, Operand::VARIABLE>>,
          assign<unary<op, Operand::NODE>>};
}

using Kinds = std::array<Eval, 3>;

template <Op op, Operand::Kind L>
constexpr Kinds binaries_left() {
  return {binary<op, L, Operand::CONSTANT>, binary<op, L, Operand::VARIABLE>, binary<op, L, Operand::NODE>};
}

template <Op op>
constexpr std::array<Kinds, 3> binaries() {
  return {binaries_left<op, Operand::CONSTANT>(), binaries_left<op, Operand::VARIABLE>(),
          binaries_left<op, Operand::NODE>()};
}

template <Op op>
constexpr Kinds unaries() {
  return {unary<op, Operand::CONSTANT>, unary<op, Operand::VARIABLE>, unary<op, Operand::NODE>};
}

// Indexed by Op, then by the operand kinds.
constexpr std::array<Kinds, 3> binary_table[] = {
    binaries<Op::OR>(), binaries<Op::AND>(), binaries<Op::EQ>(),  binaries<Op::NE>(),
    binaries<Op::LT>(), binaries<Op::GT>(),  binaries<Op::LE>(),  binaries<Op::GE>(),
    binaries<Op::ADD>(), binaries<Op::SUB>(), binaries<Op::MUL>(), binaries<Op::DIV>(),
    binaries<Op::MOD>(),
};
constexpr Kinds unary_table[] = {unaries<Op::NEG>(), unaries<Op::NOT>(), unaries<Op::CALL>(),
                                 unaries<Op::VALUE>()};

// Parallel to binary_table and unary_table.
constexpr std::array<std::array<Run, 3>, 3> assign_binary_table[] = {
    assigns<Op::OR>(), assigns<Op::AND>(), assigns<Op::EQ>(),  assigns<Op::NE>(),
    assigns<Op::LT>(), assigns<Op::GT>(),  assigns<Op::LE>(),  assigns<Op::GE>(),
    assigns<Op::ADD>(), assigns<Op::SUB>(), assigns<Op::MUL>(), assigns<Op::DIV>(),
    assigns<Op::MOD>(),
};
constexpr std::array<Run, 3> assign_unary_table[] = {unary_assigns<Op::NEG>(), unary_assigns<Op::NOT>(),
                                                     unary_assigns<Op::CALL>(), unary_assigns<Op::VALUE>()};

void link(std::vector<Node>& nodes, Operand& o) {
  if (o.kind == Operand::NODE) o.node = &nodes[o.index];
}

// Once every node is in place: operands point at their nodes, and each node
// gets the code for its operator and operand kinds.
void finish(std::vector<Node>& nodes) {
  for (Node& n : nodes) {
    link(nodes, n.left);
    link(nodes, n.right);
    int op = static_cast<int>(n.op);
    if (n.op >= Op::NEG)
      n.eval = unary_table[op - static_cast<int>(Op::NEG)][n.left.kind];
    else
      n.eval = binary_table[op][n.left.kind][n.right.kind];
  }
}

}  // namespace

std::shared_ptr<const Expression> prepare_expression(int start) { return Preparer(start).run(); }

void (*assignment_code(const Expression& value))(const Statement&) {
  const Node& root = value.nodes.back();
  int op = static_cast<int>(root.op);
  if (root.op >= Op::NEG) return assign_unary_table[op - static_cast<int>(Op::NEG)][root.left.kind];
  return assign_binary_table[op][root.left.kind][root.right.kind];
}

}  // namespace velmor
