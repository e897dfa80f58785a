// Prepared expressions and statements. The token array never changes while
// a script runs, so the shape of the expression or statement that starts at
// a token is worked out once, the first time it runs, and kept with that
// token. Running the prepared form gives the same values, takes the operands
// in the same order, raises the same errors with the same lines, and leaves
// the cursor and the current line where reading the tokens would.
#pragma once

#include <memory>
#include <vector>

#include "interp.hpp"

namespace velmor {

struct Node;

// An operand is read in place: a number literal, a variable, or a node.
struct Operand {
  enum Kind : unsigned char { CONSTANT, VARIABLE, NODE };
  Kind kind = CONSTANT;
  int index = 0;             // VARIABLE: the identifier's token; NODE: the node
  mutable double* number = nullptr;  // VARIABLE: the number of the name's first record, once it exists
  double value = 0;          // CONSTANT
  const Node* node = nullptr;  // NODE, once every node is in place
};

struct Node {
  Op op;
  int line;                  // DIV, MOD, CALL: the current line when it acts
  Operand left, right;       // NEG, NOT, CALL and VALUE use left alone
  double (*call)(double) = nullptr;
  // The operator's code for these operand kinds, chosen when prepared.
  double (*eval)(const Node&) = nullptr;
};

struct Expression {
  bool prepared = false;     // false: the tokens hold something only the parser reports
  std::vector<Node> nodes;   // the last one is the root
  int end = 0;               // the token after the expression
  int end_line = 0;          // the line of its last token
};

// A statement read once from its tokens. `run` executes it as the dispatcher
// would with the cursor on its first token.
struct Statement {
  void (*run)(const Statement&);
  int start;                           // the statement's first token
  const Expression* value = nullptr;   // an assignment's value, owned by the token after "="
  mutable Variable* target = nullptr;  // an assignment's target, once it exists
  int semicolon_line = 0;              // an assignment's ";" after the value: its line, 0 when missing
  Handler handler = nullptr;           // a statement run by its handler: the routing table's row
  const char* semicolon = nullptr;
};

// An assignment of a prepared expression (dispatch.cpp): its target, found
// once it exists, and what it does after the value is stored.
Variable* find_target(const Statement& s);
inline Variable* target_of(const Statement& s) { return s.target ? s.target : find_target(s); }
// The cursor past the value, and the ";" unless in a for loop's update clause.
void finish_assignment_from_tokens(const Statement& s);
inline void finish_assignment(const Statement& s) {
  if (!in_for_loop_update && s.semicolon_line > 0) {  // the ";" taken
    current_token = s.value->end + 1;
    current_line = s.semicolon_line;
    return;
  }
  finish_assignment_from_tokens(s);
}

// The code that runs an assignment of this prepared value: the value's
// root node evaluated in place, the target stored, the statement finished.
void (*assignment_code(const Expression& value))(const Statement&);

// The prepared form of the expression starting at the token.
std::shared_ptr<const Expression> prepare_expression(int start);

// The value of a prepared expression, leaving the cursor and the current
// line to the caller (at e.end and e.end_line when it succeeds).
inline double expression_value(const Expression& e) {
  const Node& root = e.nodes.back();
  return root.eval(root);
}

// Evaluates a prepared expression; the cursor is then at its end.
inline double run_expression(const Expression& e) {
  double v = expression_value(e);
  current_token = e.end;
  current_line = e.end_line;
  return v;
}

// A block runs its statements by recursion, and a package run inside a
// statement starts another statement loop, so statements inside statements
// use up the stack. Each level takes four tokens at least (a for loop whose
// update clause is the next for loop), so one script's tokens nest only half
// as deep as MAX_NESTING; package runs nested in one another could add up to
// far more.
extern int statement_depth;
[[noreturn]] void too_deeply_nested();

struct NestedStatement {
  NestedStatement() {
    if (statement_depth == MAX_NESTING) too_deeply_nested();
    ++statement_depth;
  }
  ~NestedStatement() { --statement_depth; }
  NestedStatement(const NestedStatement&) = delete;
  NestedStatement& operator=(const NestedStatement&) = delete;
};

// A statement without a prepared form, routed by its first token.
void route_statement();

// One statement from the cursor: its prepared form when it has one.
inline void run_statement() {
  count_step();
  NestedStatement level;
  if constexpr (prepared_forms)
    if (const Statement* s = peek().statement.get()) return s->run(*s);
  route_statement();
}

}  // namespace velmor
