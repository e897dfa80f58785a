// Random built-ins: rand and rand_range. Each result lands in a variable
// named after the table's size at the moment of the call, so normally in a
// new variable every time.
#include <cstdlib>
#include <string>

#include "builtins/args.hpp"
#include "builtins/builtins.hpp"

namespace velmor {

namespace {

inline constexpr double RAND_TOP = 2147483647.0;  // the generator's largest value

void store_random(double value) { store_number(NUMBERED_RESULT + std::to_string(var_count), value); }

void execute_rand() {
  read_arguments<argument_lists::rand>();
  store_random(std::rand() / RAND_TOP);
}

// The span is worked out in 32-bit integers after the bounds: fraction
// bounds are cut only at the end, and low above high + 1 gives a negative
// span whose results lie from low upwards.
void execute_rand_range() {
  const Arguments a = read_arguments<argument_lists::rand_range>();
  double low = a.number(0), high = a.number(1);
  int r = std::rand();
  int span = to_int32(high - low + 1);
  // No number lies in a span of 0, and the remainder below has no value.
  if (span == 0) error(message::EMPTY_RANGE);
  int m = r % span;
  store_random(to_int32(low + m));
}

}  // namespace

std::span<const StatementRow> random_statements() {
  static constexpr StatementRow rows[] = {
      builtin_row(builtin_names<TOKEN_RAND>, execute_rand),
      builtin_row(builtin_names<TOKEN_RAND_RANGE>, execute_rand_range),
  };
  return rows;
}

}  // namespace velmor
