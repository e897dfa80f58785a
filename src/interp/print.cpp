// print: its arguments read by the grammar (grammar::print_arguments), each
// added to the line that the statement writes.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "interp.hpp"
#include "interp/walker.hpp"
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

// The walker's actions for print's arguments: each is added to the line
// as it is read.
struct Printer : Evaluator {
  Line line;
  bool newline = print_newline != 0;

  void print_literal(const Token& t, bool first) {
    if (t.type == TOKEN_STRING && t.text == "nel") {
      newline = false;
      return;
    }
    blank(first);
    line.add(t.text);
  }
  void print_variable(const Token& t, bool first) {
    Variable* v = variable_at(current_token - 1);
    if (!v) error(message::UNDEFINED_VARIABLE, t.text.c_str());
    blank(first);
    if (v->is_string)
      line.add(v->string);
    else
      line.add(v->number);
  }
  void print_value(double value, bool first) {
    blank(first);
    line.add(value);
  }
  [[noreturn]] static void unexpected_in_print(const Token& t) {
    if constexpr (!edition.found_text) error("%s", message::UNEXPECTED_IN_PRINT_UNNAMED);
    error(message::UNEXPECTED_IN_PRINT, t.text.c_str());
  }
  // A missing name reads as its text does: 0, inf or nan.
  static double arithmetic_left(const Token& name) {
    if (Variable* v = variable_at(current_token - 1); v && !v->is_string) return v->number;
    return std::atof(name.text.c_str());
  }
  static double unchecked(Op op, double left, double right, int) { return compute(op, left, right); }

 private:
  void blank(bool first) {
    if (!first) line.add(' ');
  }
};

}  // namespace

void execute_print() {
  {
    Printer printer;
    grammar::print_arguments(printer);
    if (printer.newline) printer.line.add('\n');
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
