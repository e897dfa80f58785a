// A token, and the cursor over the running script's token array.
#pragma once

#include <string>
#include <vector>

#include "interp/hooks.hpp"
#include "interp/state.hpp"
#include "interp/token_list.hpp"

namespace velmor {

// One token: its type, text and line, and what the lexer works out once: a
// number literal's value and, for a "{", where its block ends. Tokens never
// change once the lexer made them. A token takes 64 bytes, so that finding
// one by its index, which every statement does many times, is one shift.
struct alignas(64) Token {
  TokenType type = TOKEN_EOF;
  int line = 0;
  double number = 0;       // value of a TOKEN_NUMBER
  int block_end = -1;      // for TOKEN_LBRACE: index after its matching "}", -1 when unclosed
  std::string text;
};

inline int token_index(const Token& t) { return static_cast<int>(&t - tokens.data()); }

// The value of a prepared expression, the cursor and the current line left
// to the caller (at its end and the line of its last token when it succeeds).
inline double expression_value(const PreparedExpression& e) { return e.eval(*e.root); }

// Evaluates a prepared expression; the cursor is then after it.
inline double run_expression(const PreparedExpression& e) {
  double v = expression_value(e);
  current_token = e.end;
  current_line = e.end_line;
  return v;
}

void tokenize(const char* text);

// The cursor operations run for every token a statement takes, so they are
// inline; only the consume-error is not.
inline const Token& peek() { return tokens[current_token]; }

inline const Token& advance() { return tokens[current_token++]; }

// Takes the token under the cursor as match does: its line becomes the current line.
inline void take() {
  const Token& t = tokens[current_token];
  if (t.line >= 1) current_line = t.line;
  ++current_token;
}

inline bool check(TokenType type) { return tokens[current_token].type == type; }

inline bool match(TokenType type) {
  if (!check(type)) return false;
  take();
  return true;
}

// The consume-error for the token under the cursor.
[[noreturn]] void missing(const char* message);

inline void consume(TokenType type, const char* message) {
  if (!match(type)) missing(message);
}

}  // namespace velmor
