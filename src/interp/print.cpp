// print: literals as written, variables by their kind, and the arithmetic
// shape that starts with a variable.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "interp.hpp"
#include "interp/grammar.hpp"
#include "platform/diagnostics.hpp"

namespace velmor {

namespace {

// The text of one print statement, handed to standard output in one piece
// when the statement ends, and also when an argument fails part-way: what
// came before the failing argument is still printed.
class Line {
 public:
  Line() { text().clear(); }
  ~Line() { write_output(text()); }
  void add(const char* s) { text() += s; }
  void add(const std::string& s) { text() += s; }
  void add(double value) { text() += format_number(value).text; }
  void add(char c) { text() += c; }

 private:
  // One buffer for every print, so that printing allocates nothing.
  static std::string& text() {
    static std::string buffer;
    return buffer;
  }
};

// The operator right after the variable applies without a zero-divisor
// check; whatever follows it is read as an ordinary expression with the
// usual precedence and grouping, continuing from the value so far.
double arithmetic_argument() {
  const Token& name = peek();
  take();
  double left = std::atof(name.text.c_str());  // a missing name reads as its text does: 0, inf or nan
  if (Variable* v = variable_at(current_token - 1); v && !v->is_string) left = v->number;
  Op op = binary_of_token[peek().type];
  take();
  Level level = level_of(op);
  double right = parse_operand_of(level);
  return continue_from(level, compute(op, left, right));
}

}  // namespace

void execute_print() {
  consume(TOKEN_LPAREN, message::PRINT_LPAREN);
  bool newline = print_newline != 0;
  bool first = true;
  {
    Line line;
    if (!match(TOKEN_RPAREN)) {
      do {
        if (!first) consume(TOKEN_COMMA, message::PRINT_COMMA);
        const char* blank = first ? "" : " ";
        const Token& t = peek();
        if (t.type == TOKEN_STRING) {
          take();
          if (t.text == "nel") {
            newline = false;
          } else {
            line.add(blank);
            line.add(t.text);
          }
        } else if (t.type == TOKEN_NUMBER) {
          take();
          line.add(blank);
          line.add(t.text);
        } else if (edition.arithmetic_print && t.type == TOKEN_IDENTIFIER &&
                   grammar::is_arithmetic(tokens[current_token + 1].type)) {
          double value = arithmetic_argument();
          line.add(blank);
          line.add(value);
        } else if (t.type == TOKEN_IDENTIFIER) {
          take();
          Variable* v = variable_at(current_token - 1);
          if (!v) error(message::UNDEFINED_VARIABLE, t.text.c_str());
          line.add(blank);
          if (v->is_string)
            line.add(v->string);
          else
            line.add(v->number);
        } else {
          if constexpr (!edition.found_text) error(message::UNEXPECTED_IN_PRINT_UNNAMED);
          error(message::UNEXPECTED_IN_PRINT, t.text.c_str());
        }
        first = false;
      } while (!match(TOKEN_RPAREN));
    }
    if (newline) line.add('\n');
  }
  // A script printing to a full disk stops at the first print that fails;
  // the beta edition, which leaves its output buffered, at the first one
  // whose text no longer fits the buffer.
  check_output(edition.flush_print);
}

std::span<const StatementRow> print_statements() {
  static constexpr StatementRow rows[] = {
      {TOKEN_PRINT, nullptr, execute_print, message::PRINT_SEMICOLON},
  };
  return rows;
}

}  // namespace velmor
