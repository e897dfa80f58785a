// The running script: its token array and, parallel to it, what the
// prepared forms keep for each token. The interpreter's state (state.hpp)
// holds one; the token record and the cursor over the array are in
// cursor.hpp.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace velmor {

// Complete in cursor.hpp; the array is only declared here.
struct Token;

// What the interpreter sees of a prepared form (src/prepared/ makes them):
// the code that runs it, as the tokens from its first one would.
struct Node;
struct PreparedExpression {
  double (*eval)(const Node&) = nullptr;  // the root node's code; null: the parser runs it from the tokens
  const Node* root = nullptr;
  int end = 0;                            // the token after the expression
  int end_line = 0;                       // the line of its last token
};
struct PreparedStatement {
  void (*run)(const PreparedStatement&) = nullptr;
  // The same inside a prepared block, whose statements run one after the
  // other, each going on with the `following` one when it is done: null
  // for a statement whose end only running it tells. Neither the cursor nor
  // a for loop's update clause is involved there, and `next` is the token
  // after the statement.
  mutable void (*step)(const PreparedStatement&) = nullptr;
  int next = 0;
  mutable const PreparedStatement* following = nullptr;  // the next step of its block, null at the block's end
};

// What is kept for the tokens, found on first use, each table parallel to
// the token array: the variable an identifier names (its first record),
// and the prepared forms of the expression and of the statement starting
// at a token. The tables hold plain pointers, so that finding a token's
// form is one load; `forms` owns them.
struct PreparedForms {
  std::vector<int> var_slots;  // -1 until the name is found
  std::vector<const PreparedExpression*> expressions;
  std::vector<const PreparedStatement*> statements;
  std::vector<unsigned char> seen;  // a statement reached once from the cursor, and not prepared yet
  std::vector<std::shared_ptr<const void>> forms;

  void reset(size_t tokens) {
    var_slots.assign(tokens, -1);
    expressions.assign(tokens, nullptr);
    statements.assign(tokens, nullptr);
    seen.assign(tokens, 0);
    forms.clear();
  }
};

// The running script: its token array and, parallel to it, what was
// prepared for each token. A nested run sets the whole of it aside.
struct Script {
  std::vector<Token> tokens;
  int token_count = 0;
  PreparedForms prepared;  // empty in a build without prepared forms
  int cursor = 0;          // the token under the cursor
  int line = 1;            // the line of the token taken last, which every error shows
};

}  // namespace velmor
