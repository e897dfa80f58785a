// Prepared expressions: the grammar read once into nodes, and the nodes
// evaluated without the tokens. Anything the parser would report (a string
// literal, a missing operand or ")", an unknown function) is left to the
// parser: such an expression is not prepared, and runs as before.
#include <array>

#include "interp/grammar.hpp"
#include "prepared/prepared.hpp"

namespace velmor {

namespace {

struct Unprepared {};

void finish(Expression& e);

// The grammar's actions that build nodes instead of values. Whatever the
// walker would report gives up (Unprepared): the parser then reads the
// expression from its tokens every time.
class Preparer {
 public:
  using Value = Operand;

  explicit Preparer(int start) : pos_(start) {}

  std::shared_ptr<Expression> run() {
    auto e = std::make_shared<Expression>();
    try {
      Operand root = grammar::expression(*this);
      if (root.kind != Operand::NODE || root.index != static_cast<int>(nodes_.size()) - 1)
        node(Op::VALUE, root);
    } catch (const Unprepared&) {
      return e;
    }
    e->nodes = std::move(nodes_);
    finish(*e);
    e->end = pos_;
    e->end_line = last_line();
    return e;
  }

  // ---- the grammar's actions ----

  const Token& peek() const { return tokens[pos_]; }
  void take() { ++pos_; }
  int position() const { return pos_; }
  void expect(TokenType t, const char*) {
    if (peek().type != t) throw Unprepared();
    ++pos_;
  }

  Operand number(const Token& t) {
    Operand o;
    o.value = t.number;
    return o;
  }
  Operand variable(const Token&) {
    Operand o;
    o.kind = Operand::VARIABLE;
    o.index = pos_ - 1;
    return o;
  }
  Operand prefix(Op op, Operand value) { return node(op, value); }
  void operator_taken(Op, int) {}
  // A zero divisor shows the line of the node's last token.
  Operand binary(Op op, Operand left, Operand right, int) { return node(op, left, right); }
  Operand group() { return grammar::expression(*this); }
  Operand call(const Function& f, Operand argument, int) {
    Operand o = node(Op::CALL, argument);
    nodes_.back().call = f.of_number;
    return o;
  }
  // A literal's value never changes.
  Operand literal_call(const Function& f, const Token& literal) {
    Operand o;
    o.value = f.of_literal(literal.text);
    return o;
  }
  void expression_ended() {}

  // Entered for every "(", call and prefix operator: an expression nested deeper
  // than PREPARED_DEPTH is left to the parser, whose frames are smaller.
  struct Nested {
    explicit Nested(int& depth) : depth_(depth) {
      if (++depth_ > PREPARED_DEPTH) throw Unprepared();
    }
    ~Nested() { --depth_; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;
    int& depth_;
  };
  Nested nest() { return Nested(depth_); }

  [[noreturn]] void fail(int, const char*, const char* = nullptr) { throw Unprepared(); }
  [[noreturn]] void fail_got(const char*) { throw Unprepared(); }
  [[noreturn]] void missing_value(const char*) { throw Unprepared(); }

 private:
  int last_line() const { return tokens[pos_ - 1].line; }

  Operand node(Op op, Operand left, Operand right = {}) {
    nodes_.push_back({op, last_line(), left, right});
    Operand o;
    o.kind = Operand::NODE;
    o.index = static_cast<int>(nodes_.size()) - 1;
    return o;
  }

  int pos_;
  int depth_ = 0;
  std::vector<Node> nodes_;
};

// Kept out of line so that reading a variable already found stays a load.
// The one place a node's variables are found: once each variable it reads
// is, the node runs by the code that reads them without looking.
[[gnu::noinline]] double find_operand(Node& n, Operand& o) {
  const Token& name = tokens[o.index];
  Variable* v = variable_of(name);
  if (!v) error_at(name.line, message::UNDEFINED_VARIABLE, name.text.c_str());
  o.number = &v->number;
  if (found_all(n)) {
    n.eval = n.found_eval;
    n.test = n.found_test;
  }
  return v->number;
}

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

bool divides_by_whole(const Node& n) {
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

constexpr int UNARY_CODES = static_cast<int>(Op::NONE) - BINARY_OPERATORS;  // prefix operators, CALL, VALUE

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

void link(std::vector<Node>& nodes, Operand& o) {
  if (o.kind == Operand::NODE) o.node = &nodes[o.index];
}

// Once every node is in place: operands point at their nodes, and each node
// gets the code for its operator and operand kinds.
void finish(Expression& e) {
  for (Node& n : e.nodes) {
    link(e.nodes, n.left);
    link(e.nodes, n.right);
    n.eval = Codes<NodeCode>::of(n);
    n.found_eval = Codes<NodeCode, true>::of(n);
    n.test = Codes<TestCode>::of(n);
    n.found_test = Codes<TestCode, true>::of(n);
  }
  e.root = &e.nodes.back();
  e.eval = e.root->eval;
}

}  // namespace

// Set while an expression that has no prepared form runs from the tokens.
// Its inner expressions then run from the tokens as well: preparing each of
// them would fail again for the same reason, at every nested "(", and make
// a deeply nested expression cost the square of its depth.
bool parsing_tokens = false;

Expression& expression_at(int start) {
  PreparedExpression*& kept = tables().expressions[start];
  if (!kept) {
    std::shared_ptr<Expression> e = Preparer(start).run();
    kept = e.get();
    tables().forms.push_back(std::move(e));
  }
  return static_cast<Expression&>(*kept);
}

double evaluate_prepared() {
  if (parsing_tokens) return parse_logic_or();
  const Expression& e = expression_at(current_token);
  if (e.eval) return run_expression(e);
  ParsingTokens parsing;
  return parse_logic_or();
}

template <class E, bool found>
Step assignment_code(const Node& root) {
  return Codes<AssignCode<E, found>::template Of, found>::of(root);
}

// The runners an assignment is given (statements.cpp).
template Step assignment_code<Exit::STATEMENT, false>(const Node&);
template Step assignment_code<Exit::STEP, false>(const Node&);
template Step assignment_code<Exit::STEP, true>(const Node&);

}  // namespace velmor
