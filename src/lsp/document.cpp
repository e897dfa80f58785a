#include "lsp/document.hpp"

#include <utility>

namespace velmor::lsp {

size_t sequence_length(unsigned char lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

namespace {

// What a character of this many UTF-8 bytes takes in UTF-16.
long utf16_units(size_t bytes) { return bytes == 4 ? 2 : 1; }

}  // namespace

size_t Document::line_start(long line) const {
  size_t at = 0;
  for (long n = 0; n < line; ++n) {
    size_t newline = text_.find('\n', at);
    if (newline == std::string::npos) return text_.size();
    at = newline + 1;
  }
  return at;
}

size_t Document::line_end(size_t start) const {
  size_t end = text_.find('\n', start);
  if (end == std::string::npos) end = text_.size();
  if (end > start && text_[end - 1] == '\r') --end;
  return end;
}

size_t Document::offset_of(Position p) const {
  if (p.line < 0) return 0;
  size_t at = line_start(p.line), end = line_end(at);
  // A column inside a surrogate pair stands after the character.
  for (long units = 0; at < end && units < p.character;) {
    size_t n = sequence_length(static_cast<unsigned char>(text_[at]));
    units += utf16_units(n);
    at += n;
  }
  return at < end ? at : end;
}

long Document::utf16_column(long line, size_t byte_column) const {
  size_t at = line_start(line), end = line_end(at);
  size_t stop = at + byte_column < end ? at + byte_column : end;
  long units = 0;
  while (at < stop) {
    size_t n = sequence_length(static_cast<unsigned char>(text_[at]));
    units += utf16_units(n);
    at += n;
  }
  return units;
}

void Document::replace(Position from, Position to, const std::string& with) {
  size_t start = offset_of(from), end = offset_of(to);
  if (end < start) std::swap(start, end);
  text_.replace(start, end - start, with);
}

}  // namespace velmor::lsp
