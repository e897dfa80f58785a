// The interpreter: running a script, the statement dispatcher, the evaluator
// and the error that ends a script.
#pragma once

#include <cmath>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "operators.hpp"
#include "tokens.hpp"
#include "vars.hpp"

namespace velmor {

// ---- errors ---------------------------------------------------------------

// A script error. It unwinds to the entry point, which prints it as one line
// and ends with exit status 1.
struct ScriptError : std::runtime_error {
  int line;
  ScriptError(int line_, const std::string& message) : std::runtime_error(message), line(line_) {}
};

[[noreturn]] void error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, for a failure that shows another line than the current one.
[[noreturn]] void error_at(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The consume-error form: "<message> (got '<found token's text>')".
[[noreturn]] void error_got(const char* message, const Token& found);

// The error's one line as standard error shows it, line feed included.
std::string error_line(const ScriptError& e);
// Writes that line to standard error; gives the exit status, 1.
int report_error(const ScriptError& e);

// Standard output lost text written to it. The script stops at once, and
// the entry point's finish_output() (platform/diagnostics.hpp) reports the
// failure on its own line, since no line of the script caused it.
struct OutputFailed : ScriptError {
  using ScriptError::ScriptError;
};

// Throws OutputFailed once a write to standard output has failed; with
// `flush`, what is still buffered is pushed out first.
void check_output(bool flush = true);

// The one line and exit status for an allocation that failed, wherever it
// happened.
int report_out_of_memory();

// An entry point's job. A script error or an allocation failure becomes its
// one line on standard error and exit status 1; a failure of standard output
// becomes status 1, which the entry point's finish_output() reports.
template <class Job>
int run_job(Job job) {
  try {
    return job();
  } catch (const OutputFailed&) {
    return 1;
  } catch (const ScriptError& e) {
    return report_error(e);
  } catch (const std::bad_alloc&) {
    return report_out_of_memory();
  }
}

// ---- running --------------------------------------------------------------

extern int print_newline;
extern int in_for_loop_update;

void run_file(const char* path);
void run(const char* text);
// Runs text inside a running script: the caller's script (its tokens and
// what was prepared for them), cursor and current line are set aside and put back afterwards, also when the run
// fails. Variables and print_newline stay as the inner run leaves them.
void run_nested(const char* text);
void parse_config(const char* text);
std::string strip_config(const char* text);

// Puts every piece of interpreter state back to how a new process starts.
void reset_interpreter();

// A fuzzing build (VELMOR_FUZZ) stops a script after a number of statements
// and loop passes that its harness sets, since a script may loop forever by
// design. Every other build counts nothing.
#ifdef VELMOR_FUZZ
extern long fuzz_steps_left;
void count_step();
#else
inline void count_step() {}
#endif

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

// A statement run by its handler, then its ";" when the row names one.
void run_handler(Handler handler, const char* semicolon);

// A block runs its statements by recursion, and a package run inside a
// statement starts another statement loop, so statements inside statements
// use up the stack. Each level takes four tokens at least (a for loop whose
// update clause is the next for loop), so one script's tokens nest only half
// as deep as MAX_NESTING; package runs nested in one another could add up to
// far more.
extern int statement_depth;
[[noreturn]] void too_deeply_nested();

struct NestedStatement {
  NestedStatement() {
    if (statement_depth == MAX_NESTING) too_deeply_nested();
    ++statement_depth;
  }
  ~NestedStatement() { --statement_depth; }
  NestedStatement(const NestedStatement&) = delete;
  NestedStatement& operator=(const NestedStatement&) = delete;
};

// A statement without a prepared form, routed by its first token.
void route_statement();

// One statement from the cursor: its prepared form when it has one.
inline void run_statement() {
  count_step();
  NestedStatement level;
  if constexpr (prepared_forms)
    if (const PreparedStatement* s = script.prepared.statements[current_token]) return s->run(*s);
  route_statement();
}

// The assignment statement, the cursor on the "=" after the name; its
// ";" alone (none in a for loop's update clause).
void execute_assignment(const Token& name);
void finish_assignment();

// if from its tokens, the cursor after the keyword; the blocks after the
// "{" that follows the condition, once its value is known.
void if_from_tokens();
void finish_if(bool value);

void execute_print();
void execute_var();
void execute_if();
void execute_while();
void execute_for();

// ---- expressions ----------------------------------------------------------

double evaluate();
// The whole expression at the cursor, from its tokens.
double parse_logic_or();
// An operand of the level's operators: the expression of the level below.
double parse_operand_of(Level level);
// The operators from the level on, and those of every looser level, taken
// after a value already computed (print's arithmetic argument).
double continue_from(Level level, double value);
double parse_unary();
double parse_primary();
double parse_call(const std::string& name);

// An expression function: a numeric argument (of_number), or a string
// literal (of_literal, whose value then depends on the tokens alone).
struct Function {
  const char* name;
  double (*of_number)(double);
  double (*of_literal)(const std::string&);
};
const Function* find_function(std::string_view name);

// The variable an identifier token names, or null.
Variable* variable_of(const Token& identifier);

// ---- number text ----------------------------------------------------------

// "%g" text of a number; every NaN is "nan", whatever its sign bit.
struct NumberText {
  char text[NUMBER_TEXT_SIZE];
};
NumberText format_number(double value);

}  // namespace velmor
