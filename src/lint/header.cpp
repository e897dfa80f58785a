// The header line, judged by the interpreter's own scans: parse_config for
// whether "nel" is applied, strip_config for whether the line is removed.
#include <cstring>

#include "interp/interp.hpp"
#include "lint/check.hpp"

namespace velmor::lint {

namespace {

bool nel_applied(const char* text) {
  parse_config(text);
  bool applied = print_newline == 0;
  print_newline = 1;
  return applied;
}

}  // namespace

void check_header(const std::string& original, const SourceMap& map, Findings& out) {
  bool applied = nel_applied(original.c_str());
  if (map.cut_size() > 0 && !applied) {
    // The line was removed, so it was a header, but a comment line before it
    // kept its option from counting.
    const std::string header = original.substr(map.cut_at());
    if (nel_applied(header.c_str())) {
      out.at_offset(map.cut_at(), Severity::warning, "misplaced-header",
                    "this header line is removed but its 'nel' is not applied, since a comment line comes "
                    "before it: print still ends its lines; move the header to the first line");
    }
  }
  if (!applied) return;
  size_t header = original.find("sg<");
  size_t line_end = original.find('\n', header);
  if (header == std::string::npos || line_end == std::string::npos) return;
  if (nel_applied(original.substr(0, line_end).c_str())) return;
  // The option search ran past the header line, to the first "nel" after it.
  size_t nel = original.find("nel", line_end);
  if (nel == std::string::npos) return;
  out.at_offset(nel, Severity::warning, "unclosed-header",
                "this 'nel' switches print's line feed off: the header line has no '>', so its search for "
                "options runs on into the script; close the header with '>'");
}

}  // namespace velmor::lint
