// What the built-in statements share: their rows, string arguments and
// whole-number arguments.
#pragma once

#include <string>

#include "interp/api.hpp"

namespace velmor {

// A built-in's row of the routing table, with the ";" message of its names.
template <size_t N>
constexpr StatementRow builtin_row(const BuiltinNames<N>& names, Handler handler) {
  return {names.type, names.type == TOKEN_IDENTIFIER ? names.word : nullptr, handler, names.semicolon};
}

// One token: a string literal's text, or the string value of the first
// variable of that name that holds a string. Any other token fails with the
// plain message `bad`.
const std::string& string_argument(const char* bad);

// A built-in's arguments as the grammar reads them from its list
// (interp/arguments.hpp), each kept by its position for the handler: a
// number, a string, or the token that names an array or is taken as is.
class Arguments : public RunningReader {
 public:
  double number(size_t k) const { return numbers_[k]; }
  const std::string& text(size_t k) const { return *texts_[k]; }
  const Token& token(size_t k) const { return *tokens_[k]; }

  // ---- the grammar's actions ----
  void number_argument(size_t k) { numbers_[k] = evaluate(); }
  void string_argument(size_t k, const char* bad, bool copied) {
    const std::string& s = velmor::string_argument(bad);
    if (!copied) {
      texts_[k] = &s;
      return;
    }
    // Copied into a buffer that keeps its room from call to call.
    static std::string copies[MAX_ARGUMENTS];
    copies[k] = s;
    texts_[k] = &copies[k];
  }
  void literal_argument(size_t k, const char* bad) { texts_[k] = &taken(k, bad, TOKEN_STRING).text; }
  void array_argument(size_t k, const char* bad) { taken(k, bad, TOKEN_IDENTIFIER); }
  void prompt_argument(size_t k) {
    static const std::string none;
    texts_[k] = check(TOKEN_STRING) ? &taken(k, nullptr, TOKEN_STRING).text : &none;
  }
  void token_argument(size_t k, const char* bad) {
    TokenType type = peek().type;
    if (type != TOKEN_IDENTIFIER && type != TOKEN_NUMBER && type != TOKEN_STRING) error("%s", bad);
    tokens_[k] = &peek();
    take();
  }

 private:
  const Token& taken(size_t k, const char* bad, TokenType type) {
    const Token& t = peek();
    if (t.type != type) error("%s", bad);
    take();
    tokens_[k] = &t;
    return t;
  }

  double numbers_[MAX_ARGUMENTS];
  const std::string* texts_[MAX_ARGUMENTS];
  const Token* tokens_[MAX_ARGUMENTS];
};

// The arguments of the list, the cursor after the built-in's word.
template <const ArgumentList& list>
inline Arguments read_arguments() {
  Arguments arguments;
  grammar::argument_list<list>(arguments);
  return arguments;
}

// A value converted to a 32-bit integer: truncated toward zero, saturated
// at the 32-bit limits, NaN giving 0.
int to_int32(double value);

}  // namespace velmor
