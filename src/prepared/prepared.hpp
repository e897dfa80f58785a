// Prepared expressions and statements. The token array never changes while
// a script runs, so the shape of the expression or statement that starts at
// a token is worked out once, the first time it runs, and kept in the
// script's side table (Script::prepared). Running the prepared form gives
// the same values, takes the operands in the same order, raises the same
// errors with the same lines, and leaves the cursor and the current line
// where reading the tokens would. A build without this folder
// (VELMOR_PREPARED=OFF) runs every script from its tokens alike.
#pragma once

#include <memory>
#include <vector>

#include "interp/internal.hpp"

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
  int line;                  // the line of its last token: a zero divisor or a call fails there
  Operand left, right;       // prefix operators, CALL and VALUE use left alone
  double (*call)(double) = nullptr;
  // The operator's code for these operand kinds, chosen when prepared; once
  // the variables it reads are all found, the code that reads them without
  // looking (the first record of a name never moves).
  mutable double (*eval)(const Node&) = nullptr;
  double (*resolved_eval)(const Node&) = nullptr;
};

inline bool found(const Operand& o) { return o.kind != Operand::VARIABLE || o.number; }
inline bool resolved(const Node& n) { return found(n.left) && found(n.right); }

// Its `eval` is null when the tokens hold something only the parser reports.
struct Expression : PreparedExpression {
  std::vector<Node> nodes;   // the last one is the root
};

// A statement read once from its tokens. `run` executes it as the dispatcher
// would with the cursor on its first token.
struct Statement : PreparedStatement {
  int start = 0;                       // the statement's first token
  const Expression* value = nullptr;   // an assignment's value or an if's condition, owned by the side table
  const Node* root = nullptr;          // the value's root node
  void (*resolved_step)(const PreparedStatement&) = nullptr;  // the step once its target and root's variables are found
  mutable Variable* target = nullptr;  // an assignment's target, once it exists
  int semicolon_line = 0;              // an assignment's ";" after the value: its line, 0 when missing
  Handler handler = nullptr;           // a statement run by its handler: the routing table's row
  const char* semicolon = nullptr;
};

inline const Statement& statement_of(const PreparedStatement& s) { return static_cast<const Statement&>(s); }

// Goes on with the next step of the block, as the last thing a step does.
inline void go_on(const PreparedStatement& p) {
  if (const PreparedStatement* n = p.following) {
    count_step();
    return n->step(*n);
  }
}

// The prepared form of the expression starting at the token, made on first use.
const Expression& expression_at(int start);

// While one lives, evaluate() reads expressions from their tokens and
// prepares none.
extern bool parsing_tokens;
struct ParsingTokens {
  bool outer = parsing_tokens;
  ParsingTokens() { parsing_tokens = true; }
  ~ParsingTokens() { parsing_tokens = outer; }
  ParsingTokens(const ParsingTokens&) = delete;
  ParsingTokens& operator=(const ParsingTokens&) = delete;
};

// An assignment of a prepared expression (statements.cpp): its target, found
// once it exists, and what it does after the value is stored.
Variable* find_target(const Statement& s);
inline Variable* target_of(const Statement& s) { return s.target ? s.target : find_target(s); }
// The cursor past the value, and the ";" unless in a for loop's update clause.
void finish_assignment_from_tokens(const Statement& s);
inline void finish_prepared_assignment(const Statement& s) {
  if (!in_for_loop_update && s.semicolon_line > 0) {  // the ";" taken
    current_token = s.value->end + 1;
    current_line = s.semicolon_line;
    return;
  }
  finish_assignment_from_tokens(s);
}

// The code that runs an assignment of this prepared value: the value's
// root node evaluated in place, the target stored, the statement finished;
// and the same as a step of a prepared block, where only the current line
// is left as the ";" would leave it.
void (*assignment_code(const Expression& value))(const PreparedStatement&);
void (*assignment_step(const Expression& value))(const PreparedStatement&);
void (*found_assignment_step(const Expression& value))(const PreparedStatement&);

// The statement kept where it starts, and the side table's form for it.
template <class Form>
const Form& keep(const Form& form) {
  auto kept = std::make_shared<const Form>(form);
  const Form& stored = *kept;
  script.prepared.statements[form.start] = &stored;
  script.prepared.forms.push_back(std::move(kept));
  return stored;
}

// The prepared form of the assignment whose name is at the token.
const Statement& prepare_assignment(int name);

// The prepared form of the statement at the token when it can be a step of
// a prepared block, null otherwise. `depth` counts the blocks around it
// that are being prepared.
const PreparedStatement* prepare_step(int start, int depth);

}  // namespace velmor
