// Time built-ins: time and timestamp.
#include <ctime>

#include "builtins/args.hpp"
#include "builtins/builtins.hpp"

namespace velmor {

namespace {

void execute_time() {
  constexpr auto& names = builtin_names<TOKEN_TIME>;
  // The returned arguments are dropped; the call is made to read the list at the cursor.
  read_arguments<argument_lists::time>();
  std::time_t now = std::time(nullptr);
  // Starts empty so that a failed localtime stores an empty string; a four-digit year needs 19
  // characters.
  char text[64] = "";
  if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
  store_string(names.result, text);
}

void execute_timestamp() {
  constexpr auto& names = builtin_names<TOKEN_TIMESTAMP>;
  read_arguments<argument_lists::timestamp>();
  // A double holds whole seconds exactly up to 2^53.
  store_number(names.result, static_cast<double>(std::time(nullptr)));
}

}  // namespace

std::span<const StatementRow> time_statements() {
  static constexpr StatementRow rows[] = {
      builtin_row(builtin_names<TOKEN_TIME>, execute_time),
      builtin_row(builtin_names<TOKEN_TIMESTAMP>, execute_timestamp),
  };
  // The span stays valid after return because the rows are static.
  return rows;
}

}  // namespace velmor
