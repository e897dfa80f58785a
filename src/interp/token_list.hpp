// The token list: every token code of each edition, the keyword table and
// the built-ins' fixed texts, all expanded from one X-macro list per edition.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "interp/messages.hpp"
#include "interp/profile.hpp"

namespace velmor {

// Every token type of an edition, one line each, with its fixed code:
//   TOKEN(name, code, spelling)
//                              a token that is no word (punctuation, literals, end of
//                              input): the text the lexer makes it from, "" for one it
//                              makes otherwise or never
//   KEYWORD(name, code, word)  a reserved word that starts no built-in statement
//   BUILTIN(name, code, word, result)
//                              the reserved word of a built-in statement, and
//                              what its result variable holds (BuiltinResult)
//   ALIAS(name, word)          one more word for the type of an earlier line
// The enum, TOKEN_TYPE_COUNT, the keyword table and the built-ins' messages
// are expanded from the list. The words are listed in the order the
// keyword table is searched.

// velmor's tokens. Codes 41 to 62 belong to no token.
#define VELMOR_FULL_TOKENS(TOKEN, KEYWORD, BUILTIN, ALIAS)                                             \
  TOKEN(TOKEN_EOF, 0, "") TOKEN(TOKEN_IDENTIFIER, 1, "") TOKEN(TOKEN_STRING, 2, "")                    \
  TOKEN(TOKEN_NUMBER, 3, "")                                                                           \
  TOKEN(TOKEN_LPAREN, 12, "(") TOKEN(TOKEN_RPAREN, 13, ")") TOKEN(TOKEN_LBRACE, 14, "{")               \
  TOKEN(TOKEN_RBRACE, 15, "}")                                                                         \
  TOKEN(TOKEN_COMMA, 16, ",") TOKEN(TOKEN_SEMICOLON, 17, ";") TOKEN(TOKEN_ASSIGN, 18, "=")             \
  TOKEN(TOKEN_PLUS, 19, "+")                                                                           \
  TOKEN(TOKEN_MINUS, 20, "-") TOKEN(TOKEN_STAR, 21, "*") TOKEN(TOKEN_SLASH, 22, "/")                   \
  TOKEN(TOKEN_EQ, 23, "==")                                                                            \
  TOKEN(TOKEN_NE, 24, "!=") TOKEN(TOKEN_GT, 25, ">") TOKEN(TOKEN_LT, 26, "<")                          \
  TOKEN(TOKEN_AND, 27, "&&")                                                                           \
  TOKEN(TOKEN_OR, 28, "||") TOKEN(TOKEN_NOT, 29, "!") TOKEN(TOKEN_GE, 30, ">=")                        \
  TOKEN(TOKEN_LE, 31, "<=")                                                                            \
  TOKEN(TOKEN_PERCENT, 32, "%") TOKEN(TOKEN_LBRACKET, 39, "[") TOKEN(TOKEN_RBRACKET, 40, "]")          \
  KEYWORD(TOKEN_PRINT, 4, "print")                                                                     \
  KEYWORD(TOKEN_VAR, 5, "var")                                                                         \
  KEYWORD(TOKEN_IF, 6, "if")                                                                           \
  KEYWORD(TOKEN_ELSE, 11, "else")                                                                      \
  KEYWORD(TOKEN_WHILE, 7, "while")                                                                     \
  KEYWORD(TOKEN_FOR, 8, "for")                                                                         \
  KEYWORD(TOKEN_FUNCTION, 9, "function")                                                               \
  KEYWORD(TOKEN_RETURN, 10, "return")                                                                  \
  BUILTIN(TOKEN_SLEEP, 33, "sleep", NONE)                                                              \
  BUILTIN(TOKEN_SLEEPMS, 38, "sleepms", NONE)                                                          \
  BUILTIN(TOKEN_CLEAR, 34, "clear", NONE)                                                              \
  BUILTIN(TOKEN_GETCH, 35, "getch", STRING)                                                            \
  BUILTIN(TOKEN_RAND, 36, "rand", NUMBERED)                                                            \
  BUILTIN(TOKEN_RAND_RANGE, 37, "rand_range", NUMBERED)                                                \
  BUILTIN(TOKEN_UPPER, 63, "upper", STRING)                                                            \
  BUILTIN(TOKEN_LOWER, 64, "lower", STRING)                                                            \
  BUILTIN(TOKEN_TRIM, 65, "trim", STRING)                                                              \
  BUILTIN(TOKEN_SUBSTRING, 66, "substring", STRING)                                                    \
  BUILTIN(TOKEN_CHAR_AT, 67, "char_at", STRING)                                                        \
  BUILTIN(TOKEN_REPLACE, 68, "replace", STRING)                                                        \
  BUILTIN(TOKEN_SPLIT, 69, "split", ARRAY)                                                             \
  BUILTIN(TOKEN_PUSH, 70, "push", NONE)                                                                \
  BUILTIN(TOKEN_POP, 71, "pop", NUMBER)                                                                \
  BUILTIN(TOKEN_CONTAINS, 72, "contains", NUMBER)                                                      \
  BUILTIN(TOKEN_LENGTH, 73, "length", NUMBER)                                                          \
  BUILTIN(TOKEN_READ_FILE, 74, "read_file", STRING)                                                    \
  BUILTIN(TOKEN_WRITE_FILE, 75, "write_file", NONE)                                                    \
  BUILTIN(TOKEN_APPEND_FILE, 76, "append_file", NONE)                                                  \
  BUILTIN(TOKEN_TIME, 77, "time", STRING)                                                              \
  BUILTIN(TOKEN_TIMESTAMP, 78, "timestamp", NUMBER)                                                    \
  BUILTIN(TOKEN_TYPE_OF, 79, "type_of", STRING)                                                        \
  BUILTIN(TOKEN_RYN, 80, "ryn", NONE)                                                                  \
  KEYWORD(TOKEN_INSTALL, 81, "install") ALIAS(TOKEN_INSTALL, "i")                                      \
  KEYWORD(TOKEN_UPDATE, 82, "update") ALIAS(TOKEN_UPDATE, "u")                                         \
  KEYWORD(TOKEN_REMOVE, 83, "remove") ALIAS(TOKEN_REMOVE, "r")                                         \
  BUILTIN(TOKEN_RYM, 84, "rym", NONE)                                                                  \
  KEYWORD(TOKEN_MIRROR, 85, "mirror")

// velmor-core's and velmor-beta's tokens, numbered alike. The codes from 100
// on name tokens these editions never make; the shared sources still
// mention them.
#define VELMOR_REDUCED_TOKENS(TOKEN, KEYWORD, BUILTIN, ALIAS)                                          \
  TOKEN(TOKEN_EOF, 0, "") TOKEN(TOKEN_IDENTIFIER, 1, "") TOKEN(TOKEN_STRING, 2, "")                    \
  TOKEN(TOKEN_NUMBER, 3, "")                                                                           \
  TOKEN(TOKEN_LPAREN, 10, "(") TOKEN(TOKEN_RPAREN, 11, ")") TOKEN(TOKEN_LBRACE, 12, "{")               \
  TOKEN(TOKEN_RBRACE, 13, "}")                                                                         \
  TOKEN(TOKEN_COMMA, 14, ",") TOKEN(TOKEN_SEMICOLON, 15, ";") TOKEN(TOKEN_ASSIGN, 16, "=")             \
  TOKEN(TOKEN_PLUS, 17, "+")                                                                           \
  TOKEN(TOKEN_MINUS, 18, "-") TOKEN(TOKEN_STAR, 19, "*") TOKEN(TOKEN_SLASH, 20, "/")                   \
  TOKEN(TOKEN_EQ, 21, "==")                                                                            \
  TOKEN(TOKEN_NE, 22, "!=") TOKEN(TOKEN_GT, 23, ">") TOKEN(TOKEN_LT, 24, "<")                          \
  TOKEN(TOKEN_AND, 25, "&&")                                                                           \
  TOKEN(TOKEN_OR, 26, "||") TOKEN(TOKEN_NOT, 27, "!") TOKEN(TOKEN_ELSE, 100, "")                       \
  TOKEN(TOKEN_FOR, 101, "")                                                                            \
  TOKEN(TOKEN_PERCENT, 102, "") TOKEN(TOKEN_GE, 103, "") TOKEN(TOKEN_LE, 104, "")                      \
  TOKEN(TOKEN_LBRACKET, 105, "")                                                                       \
  TOKEN(TOKEN_RBRACKET, 106, "")                                                                       \
  KEYWORD(TOKEN_PRINT, 4, "print")                                                                     \
  KEYWORD(TOKEN_VAR, 5, "var")                                                                         \
  KEYWORD(TOKEN_IF, 6, "if")                                                                           \
  KEYWORD(TOKEN_WHILE, 7, "while")                                                                     \
  KEYWORD(TOKEN_FUNCTION, 8, "function")                                                               \
  KEYWORD(TOKEN_RETURN, 9, "return")

#if VELMOR_EDITION == VELMOR_EDITION_FULL
#define VELMOR_TOKENS VELMOR_FULL_TOKENS
#else
#define VELMOR_TOKENS VELMOR_REDUCED_TOKENS
#endif

// What a built-in statement leaves in its result variable "__<word>_result":
// nothing (it has none), a number, a string or an array; NUMBERED results
// are numbers whose variable is named after the size of the store.
enum class BuiltinResult { NONE, NUMBER, STRING, ARRAY, NUMBERED };

// The start of a NUMBERED result's name; the size of the store follows.
inline constexpr char NUMBERED_RESULT[] = "__rand_";

// Expansions that leave a kind of line out.
#define VELMOR_NO_TOKEN(name, code, spelling)
#define VELMOR_NO_WORD(name, code, word, ...)
#define VELMOR_NO_ALIAS(name, word)

enum TokenType : int {
#define VELMOR_TOKEN_ENUM(name, code, ...) name = code,
  VELMOR_TOKENS(VELMOR_TOKEN_ENUM, VELMOR_TOKEN_ENUM, VELMOR_TOKEN_ENUM, VELMOR_NO_ALIAS)
#undef VELMOR_TOKEN_ENUM
};

inline constexpr int TOKEN_TYPE_COUNT = [] {
  int top = 0;
#define VELMOR_TOKEN_TOP(name, code, ...) top = code > top ? code : top;
  VELMOR_TOKENS(VELMOR_TOKEN_TOP, VELMOR_TOKEN_TOP, VELMOR_TOKEN_TOP, VELMOR_NO_ALIAS)
#undef VELMOR_TOKEN_TOP
  return top + 1;
}();

struct Keyword {
  const char* word;
  TokenType type;
};

inline constexpr Keyword keywords[] = {
#define VELMOR_KEYWORD_ROW(name, code, word, ...) {word, name},
#define VELMOR_ALIAS_ROW(name, word) {word, name},
    VELMOR_TOKENS(VELMOR_NO_TOKEN, VELMOR_KEYWORD_ROW, VELMOR_KEYWORD_ROW, VELMOR_ALIAS_ROW)
#undef VELMOR_ALIAS_ROW
#undef VELMOR_KEYWORD_ROW
    {nullptr, TOKEN_EOF},  // the empty row that ends the table
};

// The lexer takes the first row whose word equals the text; with no word
// twice, the order of the rows cannot change what a script means.
inline constexpr bool keywords_are_distinct = [] {
  for (const Keyword* a = keywords; a->word; ++a)
    for (const Keyword* b = keywords; b != a; ++b)
      if (std::string_view(a->word) == b->word) return false;
  return true;
}();
static_assert(keywords_are_distinct, "a word is in the keyword table twice");

// A built-in statement's fixed texts, made from its word when the program
// is compiled: the messages for a missing "(", ")" and ";", and the name of
// its result variable. N counts the word's bytes with its NUL. Every BUILTIN
// line has one, builtin_names<its type>; a built-in named by an identifier
// followed by "(" declares its own with TOKEN_IDENTIFIER.
// The operators and punctuation of the edition, each with its spelling, in
// the order the lexer tries them: the longer first, so that each is tried
// before its prefix.
struct Spelling {
  const char* text;
  TokenType type;
};

inline constexpr auto spellings = [] {
  constexpr Spelling listed[] = {
#define VELMOR_SPELLING_ROW(name, code, spelling) {spelling, name},
      VELMOR_TOKENS(VELMOR_SPELLING_ROW, VELMOR_NO_WORD, VELMOR_NO_WORD, VELMOR_NO_ALIAS)
#undef VELMOR_SPELLING_ROW
  };
  constexpr size_t count = [&] {
    size_t n = 0;
    for (const Spelling& s : listed) n += s.text[0] != '\0';
    return n;
  }();
  std::array<Spelling, count> table{};
  size_t next = 0;
  for (size_t length : {2, 1})
    for (const Spelling& s : listed)
      if (std::string_view(s.text).size() == length) table[next++] = s;
  return table;
}();

// Whether the edition's lexer makes the token from a spelling of its own.
constexpr bool is_spelled(TokenType type) {
  for (const Spelling& s : spellings)
    if (s.type == type) return true;
  return false;
}

template <size_t N>
struct BuiltinNames {
  static constexpr size_t AFTER = sizeof message::LPAREN_AFTER - 1;
  static_assert(sizeof message::RPAREN_AFTER - 1 == AFTER && sizeof message::SEMICOLON_AFTER - 1 == AFTER);

  TokenType type;
  char word[N];
  char open[AFTER + N];
  char close[AFTER + N];
  char semicolon[AFTER + N];
  char result[N + 9];  // "__" + word + "_result"

  constexpr BuiltinNames(TokenType statement, const char* name)
      : type(statement), word(), open(), close(), semicolon(), result() {
    join(word, "", name, "");
    join(open, message::LPAREN_AFTER, name, "");
    join(close, message::RPAREN_AFTER, name, "");
    join(semicolon, message::SEMICOLON_AFTER, name, "");
    join(result, "__", name, "_result");
  }

 private:
  static constexpr void join(char* out, const char* before, const char* name, const char* after) {
    for (const char* part : {before, name, after})
      while (*part) *out++ = *part++;
    *out = '\0';
  }
};

template <size_t N>
BuiltinNames(TokenType, const char (&)[N]) -> BuiltinNames<N>;

// The word of a BUILTIN line's type; none for another type, which then
// has no names.
constexpr const char* builtin_word([[maybe_unused]] TokenType type) {
#define VELMOR_BUILTIN_WORD(name, code, word, kind) \
  if (type == name) return word;
  VELMOR_TOKENS(VELMOR_NO_TOKEN, VELMOR_NO_WORD, VELMOR_BUILTIN_WORD, VELMOR_NO_ALIAS)
#undef VELMOR_BUILTIN_WORD
  return nullptr;
}

// What the result variable of a BUILTIN line's type holds; NONE for
// another type.
constexpr BuiltinResult builtin_result([[maybe_unused]] TokenType type) {
#define VELMOR_BUILTIN_RESULT(name, code, word, kind) \
  if (type == name) return BuiltinResult::kind;
  VELMOR_TOKENS(VELMOR_NO_TOKEN, VELMOR_NO_WORD, VELMOR_BUILTIN_RESULT, VELMOR_NO_ALIAS)
#undef VELMOR_BUILTIN_RESULT
  return BuiltinResult::NONE;
}

template <TokenType T>
inline constexpr BuiltinNames<std::string_view(builtin_word(T)).size() + 1> builtin_names{T, builtin_word(T)};

}  // namespace velmor
