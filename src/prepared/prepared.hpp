// Prepared expressions and statements. The token array never changes while
// a script runs, so the shape of the expression or statement that starts at
// a token is worked out once, the first time it runs, and kept in the
// layer's tables (PreparedTables, owned by the running Script). Running the
// prepared form gives the same values, takes the operands in the same
// order, raises the same errors with the same lines, and leaves the cursor
// and the current line where reading the tokens would. A build without
// this folder (VELMOR_PREPARED=OFF) runs every script from its tokens alike.
//
// A form is fixed once made, except for what running it finds: the
// variables a node reads (find_operand), an assignment's target
// (find_target) and then its code that no longer looks (settle), the
// runners of an if and the passes of a loop that test their condition's
// found code in place (blocks.cpp), and the link from a step to the next
// step of its block (prepare_block). Those are the only fields written
// after a form is kept.
#pragma once

#include <memory>
#include <type_traits>
#include <vector>

#include "interp/internal.hpp"

namespace velmor {

// ---- the tables -----------------------------------------------------------

// What the layer keeps for a script, each table parallel to its tokens. The
// first two are the core's look-ups (Script::statement_at, expression_at).
struct PreparedTables {
  std::vector<PreparedStatement*> statements;    // the form of the statement starting at a token
  std::vector<PreparedExpression*> expressions;  // the form of the expression starting at a token
  std::vector<int> var_slots;                    // the first record an identifier names; -1 until found
  std::vector<unsigned char> seen;               // an assignment reached once from the cursor, not prepared yet
  std::vector<std::shared_ptr<void>> forms;      // owns every form
};

inline PreparedTables& tables() { return *script.prepared; }

// The form kept where it starts, owned by the tables.
template <class Form>
Form& keep(Form form) {
  auto owner = std::make_shared<Form>(std::move(form));
  Form& kept = *owner;
  tables().statements[kept.start] = &kept;
  tables().forms.push_back(std::move(owner));
  return kept;
}

// ---- expressions ----------------------------------------------------------

struct Node;
using Eval = double (*)(Node&);
using Test = bool (*)(Node&);

// An operand is read in place: a number literal, a variable, or a node.
struct Operand {
  enum Kind : unsigned char { CONSTANT, VARIABLE, NODE };
  Kind kind = CONSTANT;
  int index = 0;             // VARIABLE: the identifier's token; NODE: the node
  double* number = nullptr;  // VARIABLE: the number of the name's first record, once find_operand found it
  double value = 0;          // CONSTANT
  Node* node = nullptr;      // NODE, once every node is in place
};

struct Node {
  Op op;
  int line;             // the line of its last token: a zero divisor or a call fails there
  Operand left, right;  // prefix operators, CALL and VALUE use left alone
  double (*call)(double) = nullptr;
  // The code for its operator and operand kinds: until find_operand has
  // found every variable it reads, code that looks for them; then
  // `found_eval`, which reads them without looking (the first record of a
  // name never moves).
  Eval eval = nullptr;
  Eval found_eval = nullptr;
  // The same as a condition: whether its value is true, which a
  // comparison tells without making its value 1 or 0 first. It switches
  // with `eval`.
  Test test = nullptr;
  Test found_test = nullptr;
};

inline bool found(const Operand& o) { return o.kind != Operand::VARIABLE || o.number; }
inline bool found_all(const Node& n) { return found(n.left) && found(n.right); }

// The code a node runs by now, as a template argument.
inline double node_code(Node& n) { return n.eval(n); }

// Its `eval` is null when the tokens hold something only the parser reports.
struct Expression : PreparedExpression {
  std::vector<Node> nodes;  // the last one is the root
};

// The prepared form of the expression starting at the token, made on first use.
Expression& expression_at(int start);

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

// ---- how a statement ends -------------------------------------------------

// The ways a prepared statement is run, each runner's template argument.
struct Exit {
  struct STATEMENT;  // by the dispatcher: the cursor is then after it
  struct STEP;       // as a step of a prepared block: it goes on with the next step
  struct FLAT;       // as STEP, in a block whose nesting was found to stay in bounds: no guard
  struct UPDATE;     // as a prepared for loop's update clause: an assignment without its ";"
};
template <class E, class Way>
inline constexpr bool exits_as = std::is_same_v<E, Way>;
template <class E>
inline constexpr bool exits_as_step = exits_as<E, Exit::STEP> || exits_as<E, Exit::FLAT>;

// A token that an exit path takes last, and the line that leaves. take()
// (cursor.hpp) makes the line of each token it takes the current line when
// that line is 1 or more, as the lexer makes every token's line: so the
// line an exit leaves is always its last token's.
struct Taken {
  int token = -1;  // -1: no such token
  int line = 0;
};
inline Taken taken(int token) { return {token, tokens[token].line}; }
inline void leave(const Taken& last) { current_line = last.line; }

// ---- statements -----------------------------------------------------------

using Step = void (*)(PreparedStatement&);

// A statement read once from its tokens. `run` executes it with the cursor
// on its first token, as the dispatcher would.
struct Statement : PreparedStatement {
  int start = 0;  // its first token
  // As a step of a prepared block, whose statements run one after the
  // other with neither the dispatcher nor the cursor: null for a statement
  // whose end only running it tells. `next` is then the token after it, and
  // `following` the next step of its block (null at the block's end).
  Step step = nullptr;
  int next = 0;
  Statement* following = nullptr;
  // The same step without the guards against deep nesting, which a loop
  // runs when it has found that none of them can fail: null for a step
  // that holds a loop. `reach` is how many levels deeper than the step
  // its guards would go.
  Step flat = nullptr;
  int reach = 0;
};

inline Statement& statement_of(PreparedStatement& p) { return static_cast<Statement&>(p); }

// After a step, the next one of its block, as the last thing a step does:
// each step has a jump of its own for the processor to predict.
inline void go_on(Statement& s) {
  if (Statement* n = s.following) return n->step(*n);
}
inline void go_on_flat(Statement& s) {
  if (Statement* n = s.following) return n->flat(*n);
}

// Where a statement run by the dispatcher or as a step goes once it is done.
template <class E>
inline void finish(Statement& s) {
  if constexpr (exits_as<E, Exit::STATEMENT>) current_token = s.next;
  if constexpr (exits_as<E, Exit::STEP>) go_on(s);
  if constexpr (exits_as<E, Exit::FLAT>) go_on_flat(s);
}

// A statement run by its routing row (or by the grammar from its tokens:
// an if or an assignment that cannot be prepared), the cursor on the token
// after its first.
struct Routed : Statement {
  Handler handler = nullptr;
  const char* semicolon = nullptr;
};
void run_routed(PreparedStatement& p);

// ---- assignments ----------------------------------------------------------

// An assignment of a prepared value.
struct Assignment : Statement {
  Expression* value = nullptr;
  Node* root = nullptr;             // the value's root node
  Taken value_last;                 // the value's last token
  Taken semicolon;                  // the ";" right after the value; no token when missing
  Variable* target = nullptr;       // once find_target found it
  Step found_step = nullptr;        // the step once settled
  Step found_flat = nullptr;        // the flat step once settled
};

inline Assignment& assignment_of(PreparedStatement& p) { return static_cast<Assignment&>(p); }

// The target is looked up until it exists, then kept; a missing one fails
// on the "=".
Variable* find_target(Assignment& s);
inline Variable* target_of(Assignment& s) { return s.target ? s.target : find_target(s); }

// Once its target and the variables its root reads are found, a step runs
// by the code that reads them without looking.
inline void settle(Assignment& s) {
  if (found_all(*s.root)) {
    s.step = s.found_step;
    s.flat = s.found_flat;
  }
}

// Run by the dispatcher in a for loop's update clause, or without its ";":
// the cursor after the value, then the ";" unless in an update clause.
void finish_assignment_from_tokens(Assignment& s);

// The assignment's one runner, with its value's root code `code` in place
// and its variables looked for, or all `found`.
template <class E, bool found, Eval code>
void assign(PreparedStatement& p) {
  Assignment& s = assignment_of(p);
  Variable* target = found ? s.target : target_of(s);
  target->number = code(*s.root);
  target->is_string = 0;
  if constexpr (exits_as<E, Exit::STATEMENT>) {
    if (in_for_loop_update || s.semicolon.token < 0) return finish_assignment_from_tokens(s);
    current_token = s.semicolon.token + 1;
    leave(s.semicolon);
  }
  if constexpr (exits_as<E, Exit::UPDATE>) leave(s.value_last);
  if constexpr (exits_as_step<E>) {
    leave(s.semicolon);
    if constexpr (!found) settle(s);
    finish<E>(s);
  }
}

// The runner for this value's root, its code in place (expressions.cpp).
template <class E, bool found>
Step assignment_code(const Node& root);

// The assignment whose name is at the token, kept there: an Assignment, or
// a Routed one that runs from its tokens. null from assignment_at when it
// is the second.
Statement& prepare_assignment(int name);
Assignment* assignment_at(int name);

// ---- blocks ---------------------------------------------------------------

// The prepared form of the statement at the token when it can be a step of
// a prepared block, null otherwise. `depth` counts the blocks around it
// that are being prepared.
Statement* prepare_step(int start, int depth);

}  // namespace velmor
