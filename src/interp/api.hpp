// The interpreter as the built-in statements use it: the cursor over the
// tokens (cursor.hpp), the variable store (vars.hpp), the operators, the
// errors, evaluate, and the rows a statement family adds.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "interp/arguments.hpp"
#include "interp/cursor.hpp"
#include "interp/messages.hpp"
#include "interp/operators.hpp"
#include "interp/run.hpp"
#include "interp/vars.hpp"

namespace velmor {

// ---- errors ---------------------------------------------------------------

[[noreturn]] void error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, for a failure that shows another line than the current one.
[[noreturn]] void error_at(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The consume-error form: "<message> (got '<found token's text>')".
[[noreturn]] void error_got(const char* message, const Token& found);

// Throws OutputFailed once a write to standard output has failed; with
// `flush`, what is still buffered is pushed out first.
void check_output(bool flush = true);

// The cursor and the errors of the readers that run what they read (the
// walker, the built-ins, the package manager's commands): the interpreter's
// cursor, and every error raised at the current line.
struct RunningReader {
  static const Token& peek() { return velmor::peek(); }
  static void take() { velmor::take(); }
  static int position() { return current_token; }
  static void expect(TokenType type, const char* message) { consume(type, message); }
  [[noreturn]] static void fail(int, const char* message) { error("%s", message); }
  [[noreturn]] static void fail(int, const char* format, const char* text) { error(format, text); }
};

// ---- statements -----------------------------------------------------------

void execute_statement();

using Handler = void (*)();

// One row of the statement routing table. A keyword statement has its token
// type and no word; a statement named by an identifier followed by "(" (input,
// str) has TOKEN_IDENTIFIER and its word. `semicolon` is the message for a
// missing ";" when the dispatcher takes it after the handler, or null when the
// handler consumes its statement to the end.
struct StatementRow {
  TokenType type;
  const char* word;
  Handler handler;
  const char* semicolon;
};

// The statement families of the edition (one file of editions/ per edition,
// chosen by the build); each family's file ends with the rows it adds.
std::span<const std::span<const StatementRow>> statement_families();

std::span<const StatementRow> print_statements();
std::span<const StatementRow> declare_statements();
std::span<const StatementRow> control_statements();

// ---- expressions ----------------------------------------------------------

double evaluate();

// The variable the identifier at a token index names, or null; a handler
// that has just taken the name passes current_token - 1, which is cheaper
// than finding a token's index from its address.
Variable* variable_at(int index);
inline Variable* variable_of(const Token& identifier) { return variable_at(token_index(identifier)); }

// ---- number text ----------------------------------------------------------

// "%g" text of a number; every NaN is "nan", whatever its sign bit.
struct NumberText {
  char text[NUMBER_TEXT_SIZE];
};
NumberText format_number(double value);

}  // namespace velmor
