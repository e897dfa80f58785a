// The running script: its token array, the cursor and the current line,
// and the two look-ups through which the core finds what the prepared
// layer made for a token. The interpreter's state (state.hpp) holds one;
// the token record and the cursor over the array are in cursor.hpp.
#pragma once

#include <memory>
#include <vector>

namespace velmor {

// Complete in cursor.hpp; the array is only declared here.
struct Token;

// What the core sees of a prepared form (src/prepared/ makes them): the code
// that runs it as the tokens from its first one would. Everything else
// about them, and the tables that hold them, are the prepared layer's own.
struct Node;
struct PreparedExpression {
  double (*eval)(Node&) = nullptr;  // the root node's code; null: the parser runs it from the tokens
  Node* root = nullptr;
  int end = 0;                      // the token after the expression
  int end_line = 0;                 // the line of its last token
};
struct PreparedStatement {
  void (*run)(PreparedStatement&) = nullptr;  // with the cursor on its first token; leaves it after it
};

// The prepared layer's tables (prepared/prepared.hpp): opaque here.
struct PreparedTables;

// The running script. A nested run sets the whole of it aside, and with it
// what was prepared for its tokens.
struct Script {
  std::vector<Token> tokens;
  int token_count = 0;
  // Parallel to the tokens, null until something is prepared there, and in
  // a build without prepared forms: the form of the statement and of the
  // expression starting at a token. Plain arrays, so that a look-up is one
  // load; `prepared` owns them.
  PreparedStatement** statement_at = nullptr;
  PreparedExpression** expression_at = nullptr;
  std::shared_ptr<PreparedTables> prepared;
  int cursor = 0;  // the token under the cursor
  int line = 1;    // the line of the token taken last, which every error shows
};

}  // namespace velmor
