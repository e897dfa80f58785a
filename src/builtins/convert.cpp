// Conversion built-ins: str and type_of.
#include "builtins/args.hpp"
#include "builtins/builtins.hpp"

namespace velmor {

namespace {

// str is no keyword: an identifier with this word and a "(" after it.
constexpr BuiltinNames str_names{TOKEN_IDENTIFIER, "str"};

void execute_str() {
  consume(TOKEN_LPAREN, str_names.open);
  double value = evaluate();
  consume(TOKEN_RPAREN, message::EXPECTED_RPAREN);
  store_string(str_names.result, format_number(value).text);
}

// The argument is one token, never an expression. A variable that holds a
// string counts as a string even when it is an array too.
void execute_type_of() {
  constexpr auto& names = builtin_names<TOKEN_TYPE_OF>;
  consume(TOKEN_LPAREN, names.open);
  const Token& t = peek();
  const char* answer;
  if (t.type == TOKEN_IDENTIFIER) {
    Variable* v = variable_at(current_token);
    answer = !v ? "unknown" : v->is_string ? "string" : v->is_array ? "array" : "number";
  } else if (t.type == TOKEN_NUMBER) {
    answer = "number";
  } else if (t.type == TOKEN_STRING) {
    answer = "string";
  } else {
    error(message::TYPE_OF_VALUE);
  }
  take();
  consume(TOKEN_RPAREN, names.close);
  store_string(names.result, answer);
}

}  // namespace

std::span<const StatementRow> convert_statements() {
  static constexpr StatementRow rows[] = {
      builtin_row(str_names, execute_str),
      builtin_row(builtin_names<TOKEN_TYPE_OF>, execute_type_of),
  };
  return rows;
}

}  // namespace velmor
