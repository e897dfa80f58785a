// Comments that silence rules: "# velmor-lint: disable=RULE[,RULE]" on its
// own line and the next, "# velmor-lint: disable-file=RULE[,RULE]" in the
// whole file. A rule named there that does not exist is a finding, so that
// a misspelt name does not silently silence nothing.
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "lint/check.hpp"

namespace velmor::lint {

namespace {

constexpr std::string_view marker = "velmor-lint:";

// The '#' that starts a comment on this line, outside string literals, or npos.
size_t comment_start(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (quoted && line[i] == '\\') {
      ++i;
    } else if (line[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && line[i] == '#') {
      return i;
    }
  }
  return std::string_view::npos;
}

struct Suppressions {
  std::set<std::string> file;
  std::map<int, std::set<std::string>> lines;  // line -> rules silenced there
  std::vector<Finding> faults;

  bool silences(const Finding& f) const {
    if (file.count(f.rule)) return true;
    auto here = lines.find(f.line);
    return here != lines.end() && here->second.count(f.rule);
  }
};

// One comment's directive, starting at `at` of the line (just past the marker).
void read_directive(std::string_view line, size_t at, int number, Suppressions& s) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  std::string_view rest = line.substr(at);
  bool whole_file = rest.starts_with("disable-file=");
  if (!whole_file && !rest.starts_with("disable=")) {
    s.faults.push_back({number, static_cast<int>(at) + 1, Severity::warning, "bad-suppression",
                        "this velmor-lint comment says neither disable=RULE nor disable-file=RULE, so it "
                        "silences nothing"});
    return;
  }
  at += whole_file ? 13 : 8;
  while (at <= line.size()) {
    size_t end = line.find_first_of(", \t\r", at);
    if (end == std::string_view::npos) end = line.size();
    std::string rule(line.substr(at, end - at));
    if (is_rule(rule)) {
      if (whole_file) {
        s.file.insert(rule);
      } else {
        s.lines[number].insert(rule);
        s.lines[number + 1].insert(rule);
      }
    } else {
      s.faults.push_back({number, static_cast<int>(at) + 1, Severity::warning, "bad-suppression",
                          format("no rule named '%s', so this comment silences nothing of it (see velmor-lint "
                                 "--list-rules)",
                                 rule.c_str())});
    }
    if (end >= line.size() || line[end] != ',') break;
    at = end + 1;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  }
}

}  // namespace

void apply_suppressions(const std::string& original, std::vector<Finding>& findings) {
  Suppressions s;
  int number = 1;
  for (size_t start = 0; start <= original.size(); ++number) {
    size_t end = original.find('\n', start);
    if (end == std::string::npos) end = original.size();
    std::string_view line(original.data() + start, end - start);
    if (size_t hash = comment_start(line); hash != std::string_view::npos) {
      size_t at = hash + 1;
      while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
      if (line.substr(at).starts_with(marker)) read_directive(line, at + marker.size(), number, s);
    }
    start = end + 1;
  }
  std::erase_if(findings, [&](const Finding& f) { return s.silences(f); });
  for (Finding& f : s.faults)
    if (!s.silences(f)) findings.push_back(std::move(f));
  sort_by_position(findings);
}

}  // namespace velmor::lint
