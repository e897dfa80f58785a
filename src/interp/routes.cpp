// The statement families the language is made of. A new family adds its
// rows table here; the dispatcher itself stays as it is.
#include "interp.hpp"

#if VELMOR_EDITION == VELMOR_EDITION_FULL
#include "builtins/builtins.hpp"
#include "pkg/pkg.hpp"
#endif

namespace velmor {

// The reduced editions speak only the core statements; their lexer makes no
// token of the others.
std::span<const std::span<const StatementRow>> statement_families() {
  static const std::span<const StatementRow> families[] = {
      print_statements(),
      declare_statements(),
      control_statements(),
#if VELMOR_EDITION == VELMOR_EDITION_FULL
      console_statements(),
      convert_statements(),
      random_statements(),
      string_statements(),
      array_statements(),
      file_statements(),
      time_statements(),
      package_statements(),
#endif
  };
  return families;
}

}  // namespace velmor
