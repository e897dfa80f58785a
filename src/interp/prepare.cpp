// Preparing expressions: the evaluator's grammar read once into nodes, and
// the nodes evaluated without the tokens. Anything the parser would report
// (a string literal, a missing operand or ")", an unknown function) is left
// to the parser: such an expression is not prepared, and runs as before.
#include <cmath>

#include "prepared.hpp"

namespace velmor {

namespace {

struct Unprepared {};

// Mirrors the precedence levels of eval.cpp, building nodes instead of values.
class Preparer {
 public:
  explicit Preparer(int start) : pos_(start) {}

  std::shared_ptr<const Expression> run() {
    auto e = std::make_shared<Expression>();
    try {
      e->root = logic_or();
    } catch (const Unprepared&) {
      return e;
    }
    e->prepared = true;
    e->nodes = std::move(nodes_);
    e->end = pos_;
    e->end_line = last_line();
    return e;
  }

 private:
  TokenType type() const { return tokens[pos_].type; }
  int last_line() const { return tokens[pos_ - 1].line; }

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
      case TOKEN_LPAREN:
        ++pos_;
        o = logic_or();
        expect(TOKEN_RPAREN);
        return o;
      default:
        throw Unprepared();
    }
  }

  Operand call(const std::string& name) {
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
  std::vector<Node> nodes_;
};

double compute(const Expression& e, const Node& n);

double variable_value(const Operand& o) {
  if (o.slot < 0) {
    const Token& name = tokens[o.index];
    Variable* v = variable_of(name);
    if (!v) {
      current_line = name.line;
      error("Undefined variable: %s", name.text.c_str());
    }
    o.slot = static_cast<int>(v - vars);
  }
  return vars[o.slot].number;
}

inline double value(const Expression& e, const Operand& o) {
  if (o.kind == Operand::CONSTANT) return o.value;
  if (o.kind == Operand::VARIABLE) return variable_value(o);
  return compute(e, e.nodes[o.index]);
}

double compute(const Expression& e, const Node& n) {
  double left = value(e, n.left);
  switch (n.op) {
    case Op::NEG: return -left;
    case Op::NOT: return left == 0 ? 1 : 0;
    case Op::CALL:
      current_line = n.line;  // what str's result variable may fail with
      return n.call(left);
    default: break;
  }
  double right = value(e, n.right);
  switch (n.op) {
    case Op::OR: return is_true(left) || is_true(right) ? 1 : 0;
    case Op::AND: return is_true(left) && is_true(right) ? 1 : 0;
    case Op::EQ: return left == right ? 1 : 0;
    case Op::NE: return left != right ? 1 : 0;
    case Op::LT: return left < right ? 1 : 0;
    case Op::GT: return left > right ? 1 : 0;
    case Op::LE: return left <= right ? 1 : 0;
    case Op::GE: return left >= right ? 1 : 0;
    case Op::ADD: return left + right;
    case Op::SUB: return left + -right;
    case Op::MUL: return left * right;
    case Op::DIV:
      if (right == 0) {
        current_line = n.line;
        error("Division by zero");
      }
      return left / right;
    case Op::MOD:
      if (right == 0) {
        current_line = n.line;
        error("Modulo by zero");
      }
      return std::fmod(left, right);
    default: return 0;  // the unary operators are done above
  }
}

}  // namespace

std::shared_ptr<const Expression> prepare_expression(int start) { return Preparer(start).run(); }

double run_expression(const Expression& e) {
  double v = value(e, e.root);
  current_token = e.end;
  current_line = e.end_line;
  return v;
}

}  // namespace velmor
