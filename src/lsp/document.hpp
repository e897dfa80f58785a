// An open document's text as the lint reads it (bytes of UTF-8), and the
// protocol's positions in it: a line counting from 0 and a column in UTF-16
// code units, which a character beyond U+FFFF takes two of.
#pragma once

#include <cstddef>
#include <string>

namespace velmor::lsp {

struct Position {
  long line = 0;
  long character = 0;  // UTF-16 code units from the start of the line
};

class Document {
 public:
  explicit Document(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }

  // Replaces the text between two positions (an incremental change).
  void replace(Position from, Position to, const std::string& with);
  void replace_all(std::string with) { text_ = std::move(with); }

  // The byte offset of a position: a column past its line's end stands at
  // the end, a line past the last at the end of the text.
  size_t offset_of(Position p) const;

  // The UTF-16 column of a byte column (counting from 0) of a line
  // (counting from 0).
  long utf16_column(long line, size_t byte_column) const;

  // The start of a line in bytes, or the text's size past the last line.
  size_t line_start(long line) const;
  // The end of the line that starts at `start`, before its line break.
  size_t line_end(size_t start) const;

 private:
  std::string text_;
};

// The bytes of the UTF-8 sequence that starts with this byte (1 for a
// byte that starts none, so that every byte is passed over once).
size_t sequence_length(unsigned char lead);

}  // namespace velmor::lsp
