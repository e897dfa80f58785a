// Token codes, the token record, the keyword table and the cursor over the token array.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interp/profile.hpp"
#include "interp/hooks.hpp"

namespace velmor {

#if VELMOR_EDITION == VELMOR_EDITION_FULL

// The token codes, in code order. Codes 41 to 62 belong to no token.
#define VELMOR_TOKEN_CODES(X)                                                        \
  X(TOKEN_EOF, 0) X(TOKEN_IDENTIFIER, 1) X(TOKEN_STRING, 2) X(TOKEN_NUMBER, 3)       \
  X(TOKEN_PRINT, 4) X(TOKEN_VAR, 5) X(TOKEN_IF, 6) X(TOKEN_WHILE, 7) X(TOKEN_FOR, 8) \
  X(TOKEN_FUNCTION, 9) X(TOKEN_RETURN, 10) X(TOKEN_ELSE, 11)                         \
  X(TOKEN_LPAREN, 12) X(TOKEN_RPAREN, 13) X(TOKEN_LBRACE, 14) X(TOKEN_RBRACE, 15)    \
  X(TOKEN_COMMA, 16) X(TOKEN_SEMICOLON, 17) X(TOKEN_ASSIGN, 18)                      \
  X(TOKEN_PLUS, 19) X(TOKEN_MINUS, 20) X(TOKEN_STAR, 21) X(TOKEN_SLASH, 22)          \
  X(TOKEN_EQ, 23) X(TOKEN_NE, 24) X(TOKEN_GT, 25) X(TOKEN_LT, 26)                    \
  X(TOKEN_AND, 27) X(TOKEN_OR, 28) X(TOKEN_NOT, 29) X(TOKEN_GE, 30) X(TOKEN_LE, 31)  \
  X(TOKEN_PERCENT, 32) X(TOKEN_SLEEP, 33) X(TOKEN_CLEAR, 34) X(TOKEN_GETCH, 35)      \
  X(TOKEN_RAND, 36) X(TOKEN_RAND_RANGE, 37) X(TOKEN_SLEEPMS, 38)                     \
  X(TOKEN_LBRACKET, 39) X(TOKEN_RBRACKET, 40)                                        \
  X(TOKEN_UPPER, 63) X(TOKEN_LOWER, 64) X(TOKEN_TRIM, 65) X(TOKEN_SUBSTRING, 66)     \
  X(TOKEN_CHAR_AT, 67) X(TOKEN_REPLACE, 68) X(TOKEN_SPLIT, 69) X(TOKEN_PUSH, 70)     \
  X(TOKEN_POP, 71) X(TOKEN_CONTAINS, 72) X(TOKEN_LENGTH, 73)                         \
  X(TOKEN_READ_FILE, 74) X(TOKEN_WRITE_FILE, 75) X(TOKEN_APPEND_FILE, 76)            \
  X(TOKEN_TIME, 77) X(TOKEN_TIMESTAMP, 78) X(TOKEN_TYPE_OF, 79) X(TOKEN_RYN, 80)     \
  X(TOKEN_INSTALL, 81) X(TOKEN_UPDATE, 82) X(TOKEN_REMOVE, 83) X(TOKEN_RYM, 84)      \
  X(TOKEN_MIRROR, 85)

// The keyword table, searched in this order; several words may share a type.
#define VELMOR_KEYWORDS(X)                                                            \
  X("print", TOKEN_PRINT) X("var", TOKEN_VAR) X("if", TOKEN_IF) X("else", TOKEN_ELSE) \
  X("while", TOKEN_WHILE) X("for", TOKEN_FOR) X("function", TOKEN_FUNCTION)           \
  X("return", TOKEN_RETURN) X("sleep", TOKEN_SLEEP) X("sleepms", TOKEN_SLEEPMS)       \
  X("clear", TOKEN_CLEAR) X("getch", TOKEN_GETCH) X("rand", TOKEN_RAND)               \
  X("rand_range", TOKEN_RAND_RANGE) X("upper", TOKEN_UPPER) X("lower", TOKEN_LOWER)   \
  X("trim", TOKEN_TRIM) X("substring", TOKEN_SUBSTRING) X("char_at", TOKEN_CHAR_AT)   \
  X("replace", TOKEN_REPLACE) X("split", TOKEN_SPLIT) X("push", TOKEN_PUSH)           \
  X("pop", TOKEN_POP) X("contains", TOKEN_CONTAINS) X("length", TOKEN_LENGTH)         \
  X("read_file", TOKEN_READ_FILE) X("write_file", TOKEN_WRITE_FILE)                   \
  X("append_file", TOKEN_APPEND_FILE) X("time", TOKEN_TIME)                           \
  X("timestamp", TOKEN_TIMESTAMP) X("type_of", TOKEN_TYPE_OF) X("ryn", TOKEN_RYN)     \
  X("install", TOKEN_INSTALL) X("i", TOKEN_INSTALL) X("update", TOKEN_UPDATE)         \
  X("u", TOKEN_UPDATE) X("remove", TOKEN_REMOVE) X("r", TOKEN_REMOVE)                 \
  X("rym", TOKEN_RYM) X("mirror", TOKEN_MIRROR)

#else

// The reduced editions number their tokens alike. The codes from 100 on name
// tokens these editions never make; the shared sources still mention them.
#define VELMOR_TOKEN_CODES(X)                                                        \
  X(TOKEN_EOF, 0) X(TOKEN_IDENTIFIER, 1) X(TOKEN_STRING, 2) X(TOKEN_NUMBER, 3)       \
  X(TOKEN_PRINT, 4) X(TOKEN_VAR, 5) X(TOKEN_IF, 6) X(TOKEN_WHILE, 7)                 \
  X(TOKEN_FUNCTION, 8) X(TOKEN_RETURN, 9) X(TOKEN_LPAREN, 10) X(TOKEN_RPAREN, 11)    \
  X(TOKEN_LBRACE, 12) X(TOKEN_RBRACE, 13) X(TOKEN_COMMA, 14) X(TOKEN_SEMICOLON, 15)  \
  X(TOKEN_ASSIGN, 16) X(TOKEN_PLUS, 17) X(TOKEN_MINUS, 18) X(TOKEN_STAR, 19)         \
  X(TOKEN_SLASH, 20) X(TOKEN_EQ, 21) X(TOKEN_NE, 22) X(TOKEN_GT, 23) X(TOKEN_LT, 24) \
  X(TOKEN_AND, 25) X(TOKEN_OR, 26) X(TOKEN_NOT, 27)                                  \
  X(TOKEN_ELSE, 100) X(TOKEN_FOR, 101) X(TOKEN_PERCENT, 102) X(TOKEN_GE, 103)        \
  X(TOKEN_LE, 104) X(TOKEN_LBRACKET, 105) X(TOKEN_RBRACKET, 106)

#define VELMOR_KEYWORDS(X)                                                 \
  X("print", TOKEN_PRINT) X("var", TOKEN_VAR) X("if", TOKEN_IF)            \
  X("while", TOKEN_WHILE) X("function", TOKEN_FUNCTION) X("return", TOKEN_RETURN)

#endif

enum TokenType : int {
#define VELMOR_TOKEN_ENUM(name, code) name = code,
  VELMOR_TOKEN_CODES(VELMOR_TOKEN_ENUM)
#undef VELMOR_TOKEN_ENUM
};

inline constexpr int TOKEN_TYPE_COUNT = [] {
  int top = 0;
#define VELMOR_TOKEN_TOP(name, code) top = code > top ? code : top;
  VELMOR_TOKEN_CODES(VELMOR_TOKEN_TOP)
#undef VELMOR_TOKEN_TOP
  return top + 1;
}();

struct Keyword {
  const char* word;
  TokenType type;
};

inline constexpr Keyword keywords[] = {
#define VELMOR_KEYWORD_ROW(word, type) {word, type},
    VELMOR_KEYWORDS(VELMOR_KEYWORD_ROW)
#undef VELMOR_KEYWORD_ROW
    {nullptr, TOKEN_EOF},  // the empty row that ends the table
};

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
  // The same inside a prepared block, which runs its statements one after
  // the other: null for a statement whose end only running it tells.
  // Neither the cursor nor a for loop's update clause is involved there,
  // and `next` is the token after the statement.
  mutable void (*step)(const PreparedStatement&) = nullptr;
  int next = 0;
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
  std::vector<std::shared_ptr<const void>> forms;

  void reset(size_t tokens) {
    var_slots.assign(tokens, -1);
    expressions.assign(tokens, nullptr);
    statements.assign(tokens, nullptr);
    forms.clear();
  }
};

// The running script: its token array and, parallel to it, what was
// prepared for each token. A nested run sets the whole of it aside.
struct Script {
  std::vector<Token> tokens;
  int token_count = 0;
  PreparedForms prepared;  // empty in a build without prepared forms
};

}  // namespace velmor

#include "interp/state.hpp"

namespace velmor {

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
