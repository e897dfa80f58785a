// velmor's statement families, with the package statements passed in: the
// command line's interpreter gives the package manager's rows, the
// playground its own, which refuse. One list, so a new family reaches both.
#pragma once

#include "builtins/builtins.hpp"
#include "interp/api.hpp"

namespace velmor {

template <std::span<const StatementRow> (*package_rows)()>
std::span<const std::span<const StatementRow>> full_families() {
  static const std::span<const StatementRow> families[] = {
      print_statements(),  declare_statements(), control_statements(), console_statements(),
      convert_statements(), random_statements(), string_statements(),  array_statements(),
      file_statements(),   time_statements(),    package_rows(),
  };
  return families;
}

}  // namespace velmor
