// velmor-lint's checks of one input, in-process. The same file is built
// once per edition; the checks library it links decides which. Besides
// memory faults it looks for findings outside the text and for any sign that
// the script ran: a statement counted or a variable made.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "interp/interp.hpp"
#include "lint/lint.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "velmor fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  constexpr long budget = 1000;
  velmor::fuzz_steps_left = budget;
  std::vector<velmor::lint::Finding> found = velmor::lint::lint_text(text);
  if (velmor::fuzz_steps_left != budget || velmor::var_count != 0) fail("the script ran");
  std::string script(text.c_str());
  long lines = std::count(script.begin(), script.end(), '\n') + 1;
  for (const auto& f : found) {
    if (f.line < 1 || f.line > lines || f.column < 1) fail("a finding outside the text");
    if (f.message.empty() || !velmor::lint::is_rule(f.rule)) fail("a finding without its message or rule");
  }
  return 0;
}
