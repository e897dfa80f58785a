// The built-in statements and the expression functions as an editor shows
// them: signature, snippet, summary, result variable and errors, all made
// from the tables the interpreter runs them by and the lint checks them by.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmor::lsp {

enum class Kind { number, string, array };

// "number", "string" or "array".
const char* kind_name(Kind kind);

struct Entry {
  std::string word;
  std::string signature;  // as split(string, "delimiter")
  std::string snippet;    // the call with a placeholder for each argument
  std::string summary;
  std::string result;     // the variable it writes, "" for none; rand's is "__rand_N"
  std::string result_key; // what result_key gives for the names it writes
  Kind result_kind = Kind::number;
  std::vector<std::string> errors;  // what the run can stop with, "…" where the message names a value
};

// The built-in statements: ryn and rym, then those with an argument list.
const std::vector<Entry>& builtin_statements();
// The expression functions, in the order the evaluator compares them.
const std::vector<Entry>& expression_functions_shown();

const Entry* builtin_statement(std::string_view word);
const Entry* expression_function(std::string_view word);

// The statement or function that writes this result variable: "__rand_7"
// is rand's (and rand_range's), "__tmp_str_result" the function str's.
// Null for a name none writes.
const Entry* writer_of(std::string_view name);

// The key under which writes of a result are counted: "__rand_" for every
// "__rand_N", else the name itself.
std::string result_key(std::string_view name);

// A word the lexer makes a keyword of (built-ins and the short forms of
// ryn's commands included).
bool is_reserved(std::string_view word);

}  // namespace velmor::lsp
