// Prepared expressions: the grammar read once into nodes, and the nodes
// evaluated without the tokens. Anything the parser would report (a string
// literal, a missing operand or ")", an unknown function) is left to the
// parser: such an expression is not prepared, and runs as before.
#include "interp/grammar.hpp"
#include "prepared/codes.hpp"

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
template Step assignment_code<Exit::FLAT, false>(const Node&);
template Step assignment_code<Exit::FLAT, true>(const Node&);

}  // namespace velmor
