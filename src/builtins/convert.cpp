// Conversion built-ins: str and type_of.
#include "builtins/args.hpp"
#include "builtins/builtins.hpp"

namespace velmor {

namespace {

void execute_str() {
  open_call("str");
  double value = evaluate();
  consume(TOKEN_RPAREN, "Expected ')'");
  store_string("__str_result", format_number(value).text);
}

// The argument is one token, never an expression. A variable that holds a
// string counts as a string even when it is an array too.
void execute_type_of() {
  open_call("type_of");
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
    error("Expected value for type_of()");
  }
  take();
  consume(TOKEN_RPAREN, "Expected ')' after type_of");
  store_string("__type_of_result", answer);
}

}  // namespace

std::span<const StatementRow> convert_statements() {
  static constexpr StatementRow rows[] = {
      {TOKEN_IDENTIFIER, "str", execute_str, "Expected ';' after str"},
      {TOKEN_TYPE_OF, nullptr, execute_type_of, "Expected ';' after type_of"},
  };
  return rows;
}

}  // namespace velmor
