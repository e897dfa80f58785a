// The statement families the language is made of. A new family adds its
// rows table here; the dispatcher itself stays as it is.
#include "builtins/builtins.hpp"
#include "pkg/pkg.hpp"
#include "interp.hpp"

namespace velmor {

std::span<const std::span<const StatementRow>> statement_families() {
  static const std::span<const StatementRow> families[] = {
      print_statements(),
      declare_statements(),
      control_statements(),
      console_statements(),
      convert_statements(),
      random_statements(),
      string_statements(),
      array_statements(),
      file_statements(),
      time_statements(),
      package_statements(),
  };
  return families;
}

}  // namespace velmor
