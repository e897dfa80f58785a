// Finding the tokens again in the script text.
#include "lint/source_map.hpp"

#include <algorithm>
#include <string>

namespace velmor::lint {

namespace {

size_t common_prefix(std::string_view a, std::string_view b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

size_t common_suffix(std::string_view a, std::string_view b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

}  // namespace

SourceMap::SourceMap(std::string_view original, std::string_view stripped)
    : original_(original), stripped_(stripped) {
  if (original.size() > stripped.size()) {
    cut_size_ = original.size() - stripped.size();
    // Where the cut lies is ambiguous when the text around it repeats; the
    // header line that was cut begins with "sg<", and the earliest such
    // place is the one strip_config takes.
    size_t latest = common_prefix(original, stripped);
    size_t suffix = common_suffix(original, stripped);
    size_t earliest = stripped.size() > suffix ? stripped.size() - suffix : 0;
    cut_at_ = std::min(earliest, latest);
    for (size_t p = cut_at_; p <= latest; ++p) {
      if (original.substr(p, 3) == "sg<") {
        cut_at_ = p;
        break;
      }
    }
  }
  line_starts_.push_back(0);
  for (size_t p = 0; p < original.size(); ++p)
    if (original[p] == '\n') line_starts_.push_back(p + 1);
}

Position SourceMap::of_original(size_t offset) const {
  auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  size_t line = static_cast<size_t>(after - line_starts_.begin());
  return {static_cast<int>(line), static_cast<int>(offset - line_starts_[line - 1] + 1)};
}

// Passes over what the lexer passes over: blanks, line feeds, comments and,
// in the beta edition, a lone "&" or "|".
size_t SourceMap::skip(size_t p) const {
  const std::string_view s = stripped_;
  while (p < s.size()) {
    char c = s[p];
    bool pair = p + 1 < s.size() && s[p + 1] == c;
    if (c == '#') {
      while (p < s.size() && s[p] != '\n') ++p;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' ||
               (edition.any_blank && (c == '\v' || c == '\f')) ||
               (edition.skip_lone_and_or && (c == '&' || c == '|') && !pair)) {
      ++p;
    } else {
      break;
    }
  }
  return p;
}

// The end of the literal whose opening quote is at p, just after its
// closing quote (or the end of the text when it has none).
size_t SourceMap::string_end(size_t p) const {
  const std::string_view s = stripped_;
  size_t q = p + 1;
  if (edition.escapes) {
    while (q < s.size() && s[q] != '"') q += s[q] == '\\' && q + 1 < s.size() ? 2 : 1;
  } else {
    while (q < s.size() && !(s[q] == '"' && s[q - 1] != '\\')) ++q;
  }
  return std::min(q + 1, s.size());
}

void SourceMap::locate(const std::vector<Token>& list, int count) {
  start_.assign(count, 0);
  end_.assign(count, 0);
  size_t p = 0;
  for (int k = 0; k < count; ++k) {
    p = skip(p);
    start_[k] = p;
    const Token& t = list[k];
    if (t.type == TOKEN_STRING) {
      p = string_end(p);
    } else {
      p = std::min(p + t.text.size(), stripped_.size());
    }
    end_[k] = p;
  }
  next_ = skip(p);
}

}  // namespace velmor::lint
