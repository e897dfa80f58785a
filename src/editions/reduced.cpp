// What the reduced editions' language is made of: the core statements
// alone, since their lexer makes no token of the others.
#include "interp/api.hpp"

namespace velmor {

std::span<const std::span<const StatementRow>> statement_families() {
  static const std::span<const StatementRow> families[] = {
      print_statements(),
      declare_statements(),
      control_statements(),
  };
  return families;
}

}  // namespace velmor
