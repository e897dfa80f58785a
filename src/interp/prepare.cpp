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

  // One level of operators.hpp, as eval.cpp reads it, building nodes.
  template <Level level>
  Operand operators() {
    if constexpr (level == Level::UNARY) {
      return unary();
    } else {
      Operand left = operators<below(level)>();
      for (Op op; (op = binary_at<level>(type())) != Op::NONE;) {
        ++pos_;
        Operand right = operators<below(level)>();
        left = node(op, left, right);  // a zero divisor shows the line of its last token
      }
      return left;
    }
  }

  Operand logic_or() { return operators<Level::LOGIC_OR>(); }

  Operand unary() {
    Op op = prefix_at(type());
    if (op == Op::NONE) return primary();
    Nested nested(depth_);
    ++pos_;
    Operand value = unary();
    return node(op, value);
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
  if constexpr (zero_divisor<op> != nullptr)
    if (right == 0) fail_at(n, zero_divisor<op>);
  return compute<op>(left, right);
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
  if constexpr (op == Op::CALL) {
    current_line = n.line;  // what str's result variable may fail with
    return n.call(value);
  }
  if constexpr (op == Op::VALUE) return value;
  if constexpr (op != Op::CALL && op != Op::VALUE) return compute_prefix<op>(value);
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

// Indexed by Op, then by the operand kinds (ORDER of Op).
constexpr std::array<Kinds, 3> binary_table[] = {
#define VELMOR_BINARY_ROW(token, name, ...) binaries<Op::name>(),
    VELMOR_BINARY_OPERATORS(VELMOR_BINARY_ROW)
};
constexpr Kinds unary_table[] = {
#define VELMOR_UNARY_ROW(token, name, ...) unaries<Op::name>(),
    VELMOR_PREFIX_OPERATORS(VELMOR_UNARY_ROW) unaries<Op::CALL>(), unaries<Op::VALUE>(),
};

// The code that assigns each, in the same order.
constexpr std::array<std::array<Run, 3>, 3> assign_binary_table[] = {
#define VELMOR_ASSIGN_ROW(token, name, ...) assigns<Op::name>(),
    VELMOR_BINARY_OPERATORS(VELMOR_ASSIGN_ROW)
};
constexpr std::array<Run, 3> assign_unary_table[] = {
#define VELMOR_UNARY_ASSIGN_ROW(token, name, ...) unary_assigns<Op::name>(),
    VELMOR_PREFIX_OPERATORS(VELMOR_UNARY_ASSIGN_ROW) unary_assigns<Op::CALL>(), unary_assigns<Op::VALUE>(),
};
#undef VELMOR_BINARY_ROW
#undef VELMOR_UNARY_ROW
#undef VELMOR_ASSIGN_ROW
#undef VELMOR_UNARY_ASSIGN_ROW

constexpr int UNARY_CODES = static_cast<int>(Op::NONE) - BINARY_OPERATORS;  // prefix operators, CALL, VALUE
static_assert(std::size(binary_table) == BINARY_OPERATORS && std::size(assign_binary_table) == BINARY_OPERATORS);
static_assert(std::size(unary_table) == UNARY_CODES && std::size(assign_unary_table) == UNARY_CODES);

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
    if (is_binary(n.op))
      n.eval = binary_table[op][n.left.kind][n.right.kind];
    else
      n.eval = unary_table[op - BINARY_OPERATORS][n.left.kind];
  }
}

}  // namespace

std::shared_ptr<const Expression> prepare_expression(int start) { return Preparer(start).run(); }

void (*assignment_code(const Expression& value))(const Statement&) {
  const Node& root = value.nodes.back();
  int op = static_cast<int>(root.op);
  if (!is_binary(root.op)) return assign_unary_table[op - BINARY_OPERATORS][root.left.kind];
  return assign_binary_table[op][root.left.kind][root.right.kind];
}

}  // namespace velmor
