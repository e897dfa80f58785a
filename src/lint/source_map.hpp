// Where each token stands in the file. The lexer keeps only a line for each
// token, and counts no line feed inside a string literal; editors want the
// line and column of the file itself, so the tokens are found again in the
// text they came from.
#pragma once

#include <string_view>
#include <vector>

#include "interp/cursor.hpp"

namespace velmor::lint {

struct Position {
  int line = 1;
  int column = 1;
};

class SourceMap {
 public:
  // `original` is the file's text, `stripped` what strip_config made of it:
  // the same text with at most one piece (the header line) cut out.
  SourceMap(std::string_view original, std::string_view stripped);

  // Finds the first `count` tokens of `list`, which the lexer read from the
  // stripped text.
  void locate(const std::vector<Token>& list, int count);

  Position of_token(int k) const { return of_stripped(start_[k]); }
  Position of_stripped(size_t offset) const { return of_original(to_original(offset)); }
  Position of_original(size_t offset) const;
  size_t token_start(int k) const { return start_[k]; }
  size_t token_end(int k) const { return end_[k]; }
  // Where the text after the located tokens begins: the byte the lexer
  // stopped at when it failed.
  size_t next_start() const { return next_; }
  std::string_view original() const { return original_; }
  std::string_view stripped() const { return stripped_; }
  size_t to_original(size_t offset) const { return offset < cut_at_ ? offset : offset + cut_size_; }
  size_t cut_at() const { return cut_at_; }
  size_t cut_size() const { return cut_size_; }

 private:
  size_t skip(size_t p) const;
  size_t string_end(size_t p) const;

  std::string_view original_, stripped_;
  size_t cut_at_ = 0, cut_size_ = 0;
  std::vector<size_t> line_starts_;
  std::vector<size_t> start_, end_;
  size_t next_ = 0;
};

}  // namespace velmor::lint
