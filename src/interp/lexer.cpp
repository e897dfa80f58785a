// The lexer: script text to the flat token array.
#include <cstdlib>

#include "interp.hpp"
#include "interp/characters.hpp"

namespace velmor {

namespace {

// The keywords by their first byte, in table order: a word is compared
// only with those that start as it does, and most words of a script are
// names that no keyword starts like.
struct KeywordIndex {
  std::vector<const Keyword*> by_first[128];

  KeywordIndex() {
    for (const Keyword* k = keywords; k->word; ++k) by_first[static_cast<unsigned char>(k->word[0]) & 127].push_back(k);
  }
};
const KeywordIndex keyword_index;

TokenType keyword_type(const std::string& word) {
  for (const Keyword* k : keyword_index.by_first[static_cast<unsigned char>(word[0]) & 127])
    if (word == k->word) return k->type;
  return TOKEN_IDENTIFIER;
}

// Up to 15 digits, a whole number is exact in a double, so adding up its
// digits gives what strtod gives.
double whole_number(const char* first, const char* last) {
  long long value = 0;
  for (; first != last; ++first) value = value * 10 + (*first - '0');
  return static_cast<double>(value);
}

bool is_blank(char c) {
  if (c == ' ' || c == '\t' || c == '\r') return true;
  return edition.any_blank && (c == '\v' || c == '\f');
}

class Lexer {
 public:
  explicit Lexer(const char* text) : p_(text) {}

  void run() {
    tokens.clear();
    token_count = 0;
    line_ = current_line = 1;
    for (;;) {
      char c = *p_;
      if (is_blank(c)) {
        ++p_;
      } else if (c == '\n') {
        ++p_;
        current_line = ++line_;
      } else if (c == '#') {
        while (*p_ && *p_ != '\n') ++p_;
      } else if (c == '\0') {
        add(TOKEN_EOF, std::string());
        break;
      } else if (c == '"') {
        string_literal();
      } else if (is_digit(c) || (c == '.' && is_digit(p_[1]))) {
        number();
      } else if (is_name_start(c)) {
        word();
      } else {
        op();
      }
    }
    link_blocks();
  }

 private:
  Token& add(TokenType type, std::string text) {
    if (token_count == MAX_TOKENS) error(message::TOO_MANY_TOKENS, MAX_TOKENS);
    Token& t = tokens.emplace_back();
    t.type = type;
    t.line = line_;
    t.text = std::move(text);
    ++token_count;
    return t;
  }

  void string_literal() {
    ++p_;
    if constexpr (!edition.escapes) return raw_string_literal();
    std::string text;
    while (*p_ && *p_ != '"' && static_cast<int>(text.size()) < edition_limits.max_text) {
      if (*p_ == '\\' && p_[1]) {
        char e = p_[1];
        text += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
        p_ += 2;
      } else {
        text += *p_++;
      }
    }
    // Also reached when the literal is longer than a string may be.
    if (*p_ != '"') error(message::UNTERMINATED_STRING);
    ++p_;
    add(TOKEN_STRING, std::move(text));
  }

  // The text as written, up to a quote that no backslash precedes.
  void raw_string_literal() {
    const char* start = p_;
    while (*p_ && !(*p_ == '"' && p_[-1] != '\\')) ++p_;
    if (!*p_) error(message::UNTERMINATED_STRING);
    add(TOKEN_STRING, std::string(start, p_));
    ++p_;
  }

  void number() {
    const char* start = p_;
    bool dot = false;
    while (p_ - start < edition_limits.max_name && (is_digit(*p_) || (*p_ == '.' && (!dot || edition.lax_numbers)))) {
      if (*p_ == '.') dot = true;
      ++p_;
    }
    Token& t = add(TOKEN_NUMBER, std::string(start, p_));
    t.number = dot || p_ - start > 15 ? std::strtod(t.text.c_str(), nullptr) : whole_number(start, p_);
  }

  void word() {
    const char* start = p_;
    while (p_ - start < edition_limits.max_name && is_name_byte(*p_)) ++p_;
    std::string text(start, p_);
    TokenType type = keyword_type(text);
    add(type, std::move(text));
  }

  // Every operator is one or two characters long (the token list's
  // spellings, the longer tried first).
  void op() {
    for (const Spelling& o : spellings) {
      if (p_[0] == o.text[0] && (o.text[1] == '\0' || p_[1] == o.text[1])) {
        p_ += o.text[1] == '\0' ? 1 : 2;
        add(o.type, o.text);
        return;
      }
    }
    if (edition.skip_lone_and_or && (*p_ == '&' || *p_ == '|')) {
      ++p_;
      return;
    }
    error(message::UNKNOWN_CHARACTER, *p_);
  }

  // Each "{" learns where its block ends, the index just after its matching
  // "}", so skipping a block or finding a loop body's end is one step; -1
  // marks a block that is never closed.
  void link_blocks() {
    std::vector<int> open;
    for (int k = 0; k < token_count; ++k) {
      if (tokens[k].type == TOKEN_LBRACE) {
        open.push_back(k);
      } else if (tokens[k].type == TOKEN_RBRACE && !open.empty()) {
        tokens[open.back()].block_end = k + 1;
        open.pop_back();
      }
    }
    for (int k : open) tokens[k].block_end = -1;
  }

  const char* p_;
  int line_ = 1;
};

}  // namespace

void tokenize(const char* text) {
  tokens.reserve(MAX_TOKENS);
  if constexpr (prepared_forms) prepare_tables(0);
  Lexer(text).run();
  // Nothing is prepared yet for the new tokens.
  if constexpr (prepared_forms) prepare_tables(token_count);
}

}  // namespace velmor
