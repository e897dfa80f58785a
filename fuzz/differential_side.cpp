// One side of the differential harness, compiled once into each way of
// running (differential.hpp): the input run as script_fuzzer runs it, and
// the variable store it leaves.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "differential.hpp"
#include "harness.hpp"
#include "interp/interp.hpp"
#include "pkg/pkg.hpp"

namespace fuzz {

namespace {

// A number as its bits, so that 0 and -0 differ; every NaN is one, since
// no output tells NaNs apart.
std::string bits(double value) {
  if (std::isnan(value)) return "nan";
  std::uint64_t b;
  std::memcpy(&b, &value, sizeof b);
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(b));
  return text;
}

std::vector<std::string> store() {
  using namespace velmor;
  std::vector<std::string> lines;
  for (int k = 0; k < var_count; ++k) {
    const Variable& v = vars[k];
    std::string line = v.name + " " + std::to_string(v.is_string) + std::to_string(v.is_array) + " " +
                       bits(v.number) + " [" + v.string + "]";
    for (double e : v.elements) line += " " + bits(e);
    lines.push_back(line);
  }
  lines.push_back("print_newline " + std::to_string(print_newline));
  return lines;
}

}  // namespace

void start_side() { velmor::run(""); }

differential::Outcome run_side(const std::string& text) {
  differential::Outcome outcome;
  write_file("script.vlm", text);
  reset_package_manager();
  serve_package("velmor:\n" + text);
  std::srand(1);
  velmor::reset_interpreter();
  velmor::fuzz_steps_left = STEP_BUDGET;
  try {
    velmor::run_file("script.vlm");
  } catch (const velmor::ScriptError& e) {
    outcome.error_line = velmor::error_line(e);
    outcome.status = 1;
  }
  outcome.step_limit = velmor::fuzz_steps_left < 0;
  std::fflush(stdout);
  check_interpreter();
  check_package_tables();
  outcome.store = store();
  return outcome;
}

}  // namespace fuzz
