// The statement families the language is made of. A new family adds its
// rows table here; the dispatcher itself stays as it is.
#include "interp.hpp"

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
