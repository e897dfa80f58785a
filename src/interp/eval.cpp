// The token walker's reading of expressions: the grammar of grammar.hpp
// with actions that compute, every value a double.
#include "interp.hpp"
#include "interp/walker.hpp"

namespace velmor {

double evaluate() {
  if constexpr (prepared_forms) {
    const PreparedExpression* e = script.expression_at[current_token];
    if (e && e->eval) return run_expression(*e);
    return evaluate_prepared();
  }
  return parse_logic_or();
}

double parse_logic_or() {
  Evaluator walker;
  return grammar::expression(walker);
}

}  // namespace velmor
