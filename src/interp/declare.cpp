// var: appends a record; a name declared again gets a second record that
// lookups never reach.
#include "interp.hpp"
#include "interp/walker.hpp"

namespace velmor {

void execute_var() {
  Evaluator walker;
  grammar::var_statement(walker);
}

std::span<const StatementRow> declare_statements() {
  static constexpr StatementRow rows[] = {
      {TOKEN_VAR, nullptr, execute_var, nullptr},
  };
  return rows;
}

}  // namespace velmor
