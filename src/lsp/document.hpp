// An open document's text as the lint reads it (bytes of UTF-8), and the
// protocol's positions in it: a line counting from 0 and a column in UTF-16
// code units, which a character beyond U+FFFF takes two of. The protocol's
// lines end at "\n", "\r\n" or a lone "\r", as an editor shows them; the
// interpreter and the lint end a line at "\n" only (a lone "\r" is blank to
// them), so their places are turned into the protocol's through offsets.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velmor::lsp {

struct Position {
  long line = 0;
  long character = 0;  // UTF-16 code units from the start of the line
};

class Document {
 public:
  explicit Document(std::string text) : text_(std::move(text)) { index_lines(); }

  const std::string& text() const { return text_; }

  // Replaces the text between two positions (an incremental change).
  void replace(Position from, Position to, const std::string& with);
  void replace_all(std::string with);

  // The byte offset of a position: a column past its line's end stands at
  // that end, a line past the last at the end of the text, a column inside
  // a surrogate pair after the character.
  size_t offset_of(Position p) const;
  // The position of a byte offset; one inside a line end stands before it.
  Position position_of(size_t offset) const;

  // The byte offset of a place as the lint counts it (a line of "\n"s and a
  // byte column, both from 1); a column past its line's end stands at that
  // end, before its "\r\n" or "\n".
  size_t lint_offset(int line, int column) const;

 private:
  void index_lines();
  // The end of a line of the protocol, before its line end.
  size_t line_end(size_t line) const;

  std::string text_;
  std::vector<size_t> line_starts_;  // of the protocol's lines
};

// The bytes of the UTF-8 sequence that starts with this byte (1 for a
// byte that starts none, so that every byte is passed over once).
size_t sequence_length(unsigned char lead);

}  // namespace velmor::lsp
