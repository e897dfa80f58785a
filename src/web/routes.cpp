// The statement families of the playground's interpreter: the language as
// velmor has it, except that the package manager stays out of the page. A
// ryn or rym statement is still recognised, so that a script using one stops
// at that line with a reason instead of a syntax error.
#include "builtins/args.hpp"
#include "editions/full_families.hpp"
#include "interp/interp.hpp"

namespace velmor {

namespace {

// The "(" is read as velmor reads it, so that a statement without one fails
// as it would there, and the error names the statement's line.
[[noreturn]] void no_packages(const char* no_open) {
  consume(TOKEN_LPAREN, no_open);
  error(message::NO_PACKAGES);
}

void execute_ryn() { no_packages(builtin_names<TOKEN_RYN>.open); }
void execute_rym() { no_packages(builtin_names<TOKEN_RYM>.open); }

std::span<const StatementRow> browser_package_statements() {
  static constexpr StatementRow rows[] = {
      {TOKEN_RYN, nullptr, execute_ryn, nullptr},
      {TOKEN_RYM, nullptr, execute_rym, nullptr},
  };
  return rows;
}

}  // namespace

std::span<const std::span<const StatementRow>> statement_families() {
  return full_families<browser_package_statements>();
}

}  // namespace velmor
