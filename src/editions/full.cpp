// What velmor's language is made of: the core statements, the built-in
// families and the package statements. The dispatcher builds its routing
// table from this list; a new family adds its rows here.
#include "builtins/builtins.hpp"
#include "interp/api.hpp"
#include "pkg/statements.hpp"

namespace velmor {

std::span<const std::span<const StatementRow>> statement_families() {
  static const std::span<const StatementRow> families[] = {
      print_statements(),  declare_statements(), control_statements(), console_statements(),
      convert_statements(), random_statements(), string_statements(),  array_statements(),
      file_statements(),   time_statements(),    package_statements(),
  };
  return families;
}

}  // namespace velmor
