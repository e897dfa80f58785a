// var: appends a record; a name declared again gets a second record that
// lookups never reach.
#include "interp.hpp"

namespace velmor {

void execute_var() {
  const Token& name = peek();
  consume(TOKEN_IDENTIFIER, message::VAR_NAME);
  consume(TOKEN_ASSIGN, message::VAR_ASSIGN);
  check_variable_room();
  bool is_string = check(TOKEN_STRING);
  std::string text;
  double number = 0;
  if (is_string) {
    text = peek().text;
    take();
  } else {
    number = evaluate();
  }
  // Appended only now: a result variable the value created stands before it.
  Variable* v = create_variable(name.text);
  v->is_string = is_string;
  v->string = std::move(text);
  v->number = number;
  consume(TOKEN_SEMICOLON, message::VAR_SEMICOLON);
}

std::span<const StatementRow> declare_statements() {
  static constexpr StatementRow rows[] = {
      {TOKEN_VAR, nullptr, execute_var, nullptr},
  };
  return rows;
}

}  // namespace velmor
