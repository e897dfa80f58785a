// Conversion built-ins: str and type_of.
#include "builtins/args.hpp"
#include "builtins/builtins.hpp"

namespace velmor {

namespace {

// str is no keyword: an identifier with this word and a "(" after it.
constexpr auto& str_names = argument_lists::str_names;

void execute_str() {
  double value = read_arguments<argument_lists::str>().number(0);
  store_string(str_names.result, format_number(value).text);
}

// The argument is one token, never an expression. A variable that holds a
// string counts as a string even when it is an array too.
void execute_type_of() {
  constexpr auto& names = builtin_names<TOKEN_TYPE_OF>;
  const Token& t = read_arguments<argument_lists::type_of>().token(0);
  const char* answer = "string";
  if (t.type == TOKEN_IDENTIFIER) {
    Variable* v = variable_at(token_index(t));
    answer = !v ? "unknown" : v->is_string ? "string" : v->is_array ? "array" : "number";
  } else if (t.type == TOKEN_NUMBER) {
    answer = "number";
  }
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
