// What the checks of one script share: its texts, where its tokens stand,
// and the list of findings they add to.
#pragma once

#include <set>
#include <tuple>
#include <string>
#include <utility>

#include "lint/lint.hpp"
#include "lint/source_map.hpp"

namespace velmor::lint {

// The name this edition's interpreter goes by in messages.
inline constexpr const char* edition_program =
    VELMOR_EDITION == VELMOR_EDITION_CORE   ? "velmor-core"
    : VELMOR_EDITION == VELMOR_EDITION_BETA ? "velmor-beta"
                                            : "velmor";

class Findings {
 public:
  explicit Findings(const SourceMap& map) : map_(map) {}

  void at_token(int k, Severity severity, const char* rule, std::string message, Fix fix = {}) {
    at(map_.of_token(k), severity, rule, std::move(message), std::move(fix));
  }
  void at_offset(size_t original_offset, Severity severity, const char* rule, std::string message,
                 Fix fix = {}) {
    at(map_.of_original(original_offset), severity, rule, std::move(message), std::move(fix));
  }
  std::vector<Finding> take();

  // The edits of fixes, by offsets in the file's text or by tokens: a
  // token's own bytes, or the place just before or after them.
  Edit edit(size_t original_from, size_t original_to, std::string text) const;
  Edit replace_token(int k, std::string text) const {
    return edit(map_.to_original(map_.token_start(k)), map_.to_original(map_.token_end(k)), std::move(text));
  }
  Edit before_token(int k, std::string text) const {
    size_t at = map_.to_original(map_.token_start(k));
    return edit(at, at, std::move(text));
  }
  Edit after_token(int k, std::string text) const {
    size_t at = map_.to_original(map_.token_end(k));
    return edit(at, at, std::move(text));
  }

 private:
  // One finding of a rule at one place is enough.
  void at(Position p, Severity severity, const char* rule, std::string message, Fix fix) {
    if (!seen_.insert({p.line, p.column, rule}).second) return;
    list_.push_back({p.line, p.column, severity, rule, std::move(message), std::move(fix)});
  }

  const SourceMap& map_;
  std::vector<Finding> list_;
  std::set<std::tuple<int, int, std::string>> seen_;
};

// The header line: not applied where it stands, or searched past its line.
void check_header(const std::string& original, const SourceMap& map, Findings& out);

// Everything that needs the statements: walks the token array as the
// statement loop would take it, without running anything.
void check_statements(const SourceMap& map, Findings& out);

// Drops the findings that the script's velmor-lint comments silence, and
// adds one for each rule they name that does not exist.
void apply_suppressions(const std::string& original, std::vector<Finding>& findings);

// Findings in the order of their positions; those of one place keep theirs.
void sort_by_position(std::vector<Finding>& list);

// printf-style text for a message.
std::string format(const char* form, ...) __attribute__((format(printf, 1, 2)));

// The consume-error form of this edition: the message, and in the editions
// that name it, the token found.
std::string got(const std::string& message, const Token& found);

}  // namespace velmor::lint
