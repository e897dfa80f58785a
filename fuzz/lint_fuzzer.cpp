// velmor-lint's checks of one input, in-process. The same file is built
// once per edition; the checks library it links decides which. Besides
// memory faults it looks for findings outside the text and for any sign that
// the script ran: a statement counted or a variable made.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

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
    // A fix's edits lie in the text, each from its start to its end, one
    // after the other in some order without overlapping.
    std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>> spans;
    for (const auto& e : f.fix.edits) {
      if (e.line < 1 || e.line > lines || e.end_line > lines || e.column < 1) fail("a fix outside the text");
      spans.push_back({{e.line, e.column}, {e.end_line, e.end_column}});
      if (spans.back().second < spans.back().first) fail("an edit that ends before it starts");
    }
    std::sort(spans.begin(), spans.end());
    for (size_t k = 1; k < spans.size(); ++k)
      if (spans[k].first < spans[k - 1].second) fail("edits of one fix that overlap");
    if (!f.fix.edits.empty() && f.fix.title.empty()) fail("a fix without its title");
  }
  return 0;
}
