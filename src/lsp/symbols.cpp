/*
 * Turns a document into words with roles, and answers lookups on them by offset and by name.
 * Construction does all the work in one pass: the lexer's tokens are mapped back to places in the
 * original text, the gaps between them are searched for comments, and each name is classed by its
 * neighbours while uses, declarations and writes are recorded. The lookups then scan those lists,
 * relying on their being in text order.
 */
#include "lsp/symbols.hpp"

#include <algorithm>

#include "interp/characters.hpp"
#include "interp/interp.hpp"
#include "lint/source_map.hpp"
#include "lsp/position.hpp"

namespace velmor::lsp {

namespace {

// ryn( and rym( take a command and a name, which are no variables; only
// the full edition has them.
constexpr bool is_package_statement(TokenType t) {
#if VELMOR_EDITION == VELMOR_EDITION_FULL
  return t == TOKEN_RYN || t == TOKEN_RYM;
#else
  (void)t;
  return false;
#endif
}

// Where a statement may begin: the input and str statements are a name
// and "(" there, and the function str elsewhere.
bool starts_statement(const std::vector<TokenType>& types, size_t k) {
  if (k == 0) return true;
  TokenType before = types[k - 1];
  if (before == TOKEN_SEMICOLON || before == TOKEN_LBRACE || before == TOKEN_RBRACE) return true;
  // The first clause follows "for (", so the two tokens before it are checked; k >= 2 keeps the
  // index in range.
  return before == TOKEN_LPAREN && k >= 2 && types[k - 2] == TOKEN_FOR;  // a for loop's first clause
}

}  // namespace

Symbols::Symbols(const Document& document) : document_(document) {
  read();
}

// The tokens as the lexer makes them; after a lexical error, those before
// it, which still tell what the lines being typed above hold.
void Symbols::read() {
  // A NUL byte ends the script, as it does for the interpreter.
  const std::string original(document_.text().c_str());
  // The interpreter's lexer gets the text without its config part, so token places refer to the
  // stripped text and need the map to get back to the original.
  const std::string stripped = strip_config(original.c_str());
  lint::SourceMap map(original, stripped);
  bool clean = true;
  try {
    tokenize(stripped.c_str());
  } catch (const ScriptError&) {
    clean = false;
  }
  // token_count is used just after a clean run; after an error the tokens made so far are counted
  // instead.
  int count = clean ? token_count : static_cast<int>(tokens.size());
  map.locate(tokens, count);
  Span header = {map.cut_at(), map.cut_at() + map.cut_size()};
  if (header.end > header.start) text_.push_back(header);
  // If lexing stopped at a quote, all from there to the end of the document counts as text, so
  // in_text holds inside a string still being typed.
  if (!clean && map.next_start() < stripped.size() && stripped[map.next_start()] == '"')
    text_.push_back({map.to_original(map.next_start()), document_.text().size()});
  std::vector<TokenType> types;
  for (int k = 0; k < count; ++k) {
    const Token& t = tokens[k];
    // The end token is not stored. words_ and types grow together, so one index serves both.
    if (t.type == TOKEN_EOF) break;
    Word w;
    w.text = t.text;
    size_t start = map.token_start(k), end = map.token_end(k);
    // The end is mapped through the token's last byte, because the byte after it may lie beyond
    // the cut. With 20 bytes cut at byte 3, a token over bytes 0 to 2 ends at 2 + 1 = 3, where
    // mapping byte 3 itself would give 23. An empty token has no last byte and ends where it
    // starts.
    w.span = {map.to_original(start), end > start ? map.to_original(end - 1) + 1 : map.to_original(start)};
    w.line = map.of_original(w.span.start).line;
    // True for keywords as well as names; strings are excluded by type, as their text may begin
    // with a letter.
    w.is_word = t.type != TOKEN_STRING && !t.text.empty() && is_name_start(t.text[0]);
    words_.push_back(std::move(w));
    types.push_back(t.type);
  }
  find_comments(original, header);
  classify(types);
}

// A "#" between two tokens starts a comment, which runs to the end of its line.
void Symbols::find_comments(const std::string& original, Span header) {
  size_t from = 0;
  // The extra round, k == words_.size(), covers the gap after the last word. A "#" inside a string
  // token is not seen, since just the gaps are searched.
  for (size_t k = 0; k <= words_.size(); ++k) {
    size_t to = k < words_.size() ? words_[k].span.start : original.size();
    for (size_t p = from; p < to; ++p) {
      if (original[p] != '#' || (p >= header.start && p < header.end)) continue;
      size_t end = original.find('\n', p);
      end = end == std::string::npos || end > to ? to : end;
      text_.push_back({p, end});
      p = end;
    }
    if (k < words_.size()) from = words_[k].span.end;
  }
}

void Symbols::classify(const std::vector<TokenType>& types) {
  auto type = [&](size_t k) { return k < types.size() ? types[k] : TOKEN_EOF; };
  bool in_command = false;  // between a ryn's or rym's "(" and its ")"
  for (size_t k = 0; k < words_.size(); ++k) {
    Word& w = words_[k];
    TokenType t = types[k];
    if (in_command) {
      // A semicolon ends the command too, so a call whose ")" is not typed yet does not swallow
      // the statements after it.
      if (t == TOKEN_RPAREN || t == TOKEN_SEMICOLON) in_command = false;
      else if (w.is_word) w.role = Role::package_name;
      continue;
    }
    if (!w.is_word) continue;
    if (t != TOKEN_IDENTIFIER) {
      const Entry* b = builtin_word(t) ? builtin_statement(w.text) : nullptr;
      w.role = b ? Role::builtin : Role::keyword;
      if (b && !b->result.empty()) result_writes_.push_back({k, b});
      in_command = is_package_statement(t) && type(k + 1) == TOKEN_LPAREN;
      // Steps over the "(", so the next round begins with the command's first word.
      if (in_command) ++k;
      continue;
    }
    if (type(k + 1) == TOKEN_LPAREN) {
      // The statement is tried first: str( at the start of a statement is the statement, while in
      // "x = str(5)" it is the function.
      const Entry* b = starts_statement(types, k) ? builtin_statement(w.text) : nullptr;
      const Entry* f = b ? nullptr : expression_function(w.text);
      w.role = b ? Role::builtin : f ? Role::function : Role::other;
      if (const Entry* e = b ? b : f; e && !e->result.empty()) result_writes_.push_back({k, e});
      continue;
    }
    // Checked before variables, so result names never enter variables_ and cannot be renamed as
    // one.
    if (writer_of(w.text)) {
      w.role = Role::result;
      continue;
    }
    w.role = Role::variable;
    add_use(k);
    // add_use has just made sure of an entry, so the search succeeds. The reference is taken after
    // it because a new entry may move the others.
    Variable& v = *std::find_if(variables_.begin(), variables_.end(),
                                [&](const Variable& known) { return known.name == w.text; });
    bool declared = k > 0 && types[k - 1] == TOKEN_VAR;
    if (declared) v.declarations.push_back(k);
    // Only a string literal as the whole value makes a string.
    if (declared || type(k + 1) == TOKEN_ASSIGN)
      v.writes.push_back({k, type(k + 2) == TOKEN_STRING ? Kind::string : Kind::number});
  }
}

void Symbols::add_use(size_t word) {
  const std::string& name = words_[word].text;
  for (Variable& v : variables_) {
    if (v.name == name) {
      v.uses.push_back(word);
      return;
    }
  }
  // New names go at the end, which keeps the variables in the order of their first use.
  variables_.push_back({name, {word}, {}, {}});
}

// A word that contains the offset wins over a name that ends there: offset 1 gives x in "x = 1"
// but "=" in "x=1". The result is -1 when neither is found.
long Symbols::word_at(size_t offset) const {
  long after = -1;
  for (size_t k = 0; k < words_.size(); ++k) {
    const Span& s = words_[k].span;
    if (s.start <= offset && offset < s.end) return static_cast<long>(k);
    if (s.end == offset && words_[k].is_word) after = static_cast<long>(k);
    if (s.start > offset) break;
  }
  return after;
}

bool Symbols::in_text(size_t offset) const {
  for (const Word& w : words_)
    if (!w.is_word && w.span.end - w.span.start >= 2 && document_.text()[w.span.start] == '"' &&
        w.span.start < offset && offset < w.span.end)
      return true;
  for (const Span& s : text_)
    if (s.start < offset && offset <= s.end) return true;
  return false;
}

const Variable* Symbols::variable(std::string_view name) const {
  for (const Variable& v : variables_)
    if (v.name == name) return &v;
  return nullptr;
}

Kind Symbols::kind_at(const Variable& v, size_t offset) const {
  // Above the first write the variable has that write's kind; with no write at all it is a number.
  // Later writes take over in text order, whatever order the script runs them in.
  Kind kind = v.writes.empty() ? Kind::number : v.writes.front().kind;
  for (const Variable::Write& w : v.writes)
    if (words_[w.word].span.start < offset) kind = w.kind;
  return kind;
}

const ResultWrite* Symbols::last_write(std::string_view name, size_t before) const {
  const std::string key = result_key(name);
  const ResultWrite* last = nullptr;
  // The writes are in text order, so the last match is the nearest above. Keys are compared, not
  // names, so any write under "__rand_" counts for "__rand_7".
  for (const ResultWrite& w : result_writes_)
    if (words_[w.word].span.start < before && w.writer->result_key == key) last = &w;
  return last;
}

nlohmann::json Symbols::position(size_t offset) const {
  return as_json(document_.position_of(offset));
}

nlohmann::json Symbols::range(Span span) const {
  return {{"start", position(span.start)}, {"end", position(span.end)}};
}

}  // namespace velmor::lsp
