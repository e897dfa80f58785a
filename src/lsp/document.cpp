/*
 * Converts between byte offsets in the UTF-8 text, the protocol's positions and the lint's places.
 * The byte offset is the common ground: a place of the lint goes through lint_offset and then
 * position_of. The protocol's side rests on line_starts_, so each change of text_ must be followed
 * by index_lines before a position is asked for.
 */
#include "lsp/document.hpp"

#include <algorithm>
#include <utility>

namespace velmor::lsp {

size_t sequence_length(unsigned char lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

namespace {

// What a character of this many UTF-8 bytes takes in UTF-16.
long utf16_units(size_t bytes) { return bytes == 4 ? 2 : 1; }

}  // namespace

void Document::index_lines() {
  line_starts_.assign(1, 0);
  for (size_t p = 0; p < text_.size(); ++p)
    if (text_[p] == '\n' || (text_[p] == '\r' && (p + 1 == text_.size() || text_[p + 1] != '\n')))
      line_starts_.push_back(p + 1);
}

size_t Document::line_end(size_t line) const {
  if (line + 1 >= line_starts_.size()) return text_.size();
  size_t next = line_starts_[line + 1];
  // The length test comes before the look back: for a text that begins with "\n", next is 1 and
  // next - 2 would wrap around.
  bool crlf = text_[next - 1] == '\n' && next >= line_starts_[line] + 2 && text_[next - 2] == '\r';
  return next - (crlf ? 2 : 1);
}

size_t Document::offset_of(Position p) const {
  if (p.line < 0) return 0;
  if (static_cast<size_t>(p.line) >= line_starts_.size()) return text_.size();
  size_t at = line_starts_[p.line], end = line_end(p.line);
  for (long units = 0; at < end && units < p.character;) {
    size_t n = sequence_length(static_cast<unsigned char>(text_[at]));
    units += utf16_units(n);
    at += n;
  }
  // A sequence cut short by the line's end can carry `at` past it.
  return at < end ? at : end;
}

Position Document::position_of(size_t offset) const {
  size_t line = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset) - line_starts_.begin() - 1;
  size_t stop = std::min(offset, line_end(line));
  long units = 0;
  for (size_t at = line_starts_[line]; at < stop;) {
    size_t n = sequence_length(static_cast<unsigned char>(text_[at]));
    units += utf16_units(n);
    at += n;
  }
  return {static_cast<long>(line), units};
}

size_t Document::lint_offset(int line, int column) const {
  size_t start = 0;
  for (int n = 1; n < line; ++n) {
    size_t newline = text_.find('\n', start);
    if (newline == std::string::npos) return text_.size();
    start = newline + 1;
  }
  size_t end = text_.find('\n', start);
  if (end == std::string::npos) end = text_.size();
  if (end > start && text_[end - 1] == '\r') --end;
  size_t column_bytes = column > 1 ? static_cast<size_t>(column - 1) : 0;
  // Compared as a length, so that INT_MAX as the column gives the line's end.
  return column_bytes < end - start ? start + column_bytes : end;
}

void Document::replace(Position from, Position to, const std::string& with) {
  // Both offsets are taken before the text changes, since they rest on the old line starts.
  size_t start = offset_of(from), end = offset_of(to);
  if (end < start) std::swap(start, end);
  text_.replace(start, end - start, with);
  index_lines();
}

void Document::replace_all(std::string with) {
  text_ = std::move(with);
  index_lines();
}

}  // namespace velmor::lsp
