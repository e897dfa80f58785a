// What a document's tokens say, found in one pass over them as the full
// edition's lexer reads them: where each token stands and what each word
// is (a keyword, a built-in, an expression function, a variable, a result
// variable), each variable's vars, uses and the kind each write gives it,
// and every statement or call that writes a result variable. Nothing runs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/document.hpp"
#include "interp/token_list.hpp"
#include "lsp/library.hpp"

namespace velmor::lsp {

// Bytes of the document's text, from `start` up to `end`.
struct Span {
  size_t start = 0, end = 0;
};

enum class Role {
  other,         // a number, a string literal, punctuation
  keyword,       // a reserved word that starts no built-in
  builtin,       // a built-in statement's word
  function,      // an expression function's name before its "("
  variable,      // any other name
  result,        // a result variable's name
  package_name,  // the name or address after a ryn or rym command
};

struct Word {
  std::string text;
  Span span;
  int line = 1;  // of the document, counting from 1
  Role role = Role::other;
  bool is_word = false;  // a name or a keyword, as opposed to a literal or punctuation
};

// A name that stands for a variable: the words that use it, in order, its
// vars among them.
struct Variable {
  std::string name;
  std::vector<size_t> uses;          // word indexes, every var's name included
  std::vector<size_t> declarations;  // the names of its vars; empty when none declares it
  struct Write {
    size_t word;
    Kind kind;
  };
  std::vector<Write> writes;  // each var and assignment, with the kind its value gives
};

struct ResultWrite {
  size_t word;  // the built-in's word, or the function's name
  const Entry* writer;
};

class Symbols {
 public:
  explicit Symbols(const Document& document);

  const std::vector<Word>& words() const { return words_; }
  // The word that holds a byte offset, or that ends at it (the cursor just
  // after a name); -1 for none.
  long word_at(size_t offset) const;
  // Whether an offset lies inside a string literal, a comment or the
  // header line, where nothing is code.
  bool in_text(size_t offset) const;

  // Every name used as a variable, in the order of its first use.
  const std::vector<Variable>& variables() const { return variables_; }
  const Variable* variable(std::string_view name) const;
  // The kind a variable has at an offset: what its last write above gave.
  Kind kind_at(const Variable& v, size_t offset) const;

  const std::vector<ResultWrite>& result_writes() const { return result_writes_; }
  // The last statement or call above `before` that writes the result
  // variable of this name; null for none.
  const ResultWrite* last_write(std::string_view name, size_t before) const;

  // The protocol's form of places in the document.
  nlohmann::json position(size_t offset) const;
  nlohmann::json range(Span span) const;
  nlohmann::json range_of(size_t word) const { return range(words_[word].span); }
  size_t offset(Position p) const { return document_.offset_of(p); }
  const Document& document() const { return document_; }

 private:
  void read();
  void find_comments(const std::string& original, Span header);
  void classify(const std::vector<TokenType>& types);
  void add_use(size_t word);

  const Document& document_;
  std::vector<Word> words_;
  std::vector<Span> text_;  // comments, the header line, an unclosed literal's rest
  std::vector<Variable> variables_;
  std::vector<ResultWrite> result_writes_;
};

}  // namespace velmor::lsp
