// One script's findings: the header scans, the lexer, then the statements.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

#include "interp/interp.hpp"
#include "lint/check.hpp"

namespace velmor::lint {

// Messages quote token texts, which are short (names, operators); one
// buffer holds any of them.
std::string format(const char* form, ...) {
  char text[4096];
  va_list args;
  va_start(args, form);
  std::vsnprintf(text, sizeof text, form, args);
  va_end(args);
  return text;
}

std::string got(const std::string& message, const Token& found) {
  if (!edition.found_text) return message;
  return format(message::FOUND, message.c_str(), found.text.c_str());
}

void sort_by_position(std::vector<Finding>& list) {
  std::stable_sort(list.begin(), list.end(), [](const Finding& a, const Finding& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
}

Edit Findings::edit(size_t original_from, size_t original_to, std::string text) const {
  Position from = map_.of_original(original_from), to = map_.of_original(original_to);
  return {from.line, from.column, to.line, to.column, std::move(text)};
}

std::vector<Finding> Findings::take() {
  sort_by_position(list_);
  return std::move(list_);
}

namespace {

// Whether the run stopped with this message of the table: its text, up to
// the first value it names.
bool raised(const char* what, const char* form) {
  size_t fixed = std::strcspn(form, "%");
  return std::strncmp(what, form, fixed) == 0;
}

// The number of bytes a literal starting at `quote` would hold, or -1 when
// no quote closes it.
long literal_length(std::string_view s, size_t quote) {
  long length = 0;
  for (size_t q = quote + 1; q < s.size(); ++q, ++length) {
    if (s[q] == '"') return length;
    if (edition.escapes && s[q] == '\\' && q + 1 < s.size()) ++q;
  }
  return -1;
}

// The text between single quotes as a literal in double quotes that the
// lexer reads back as the same bytes: each '"' escaped. A backslash keeps
// its escape; a last one, which would take the closing quote, is doubled
// where the edition has escapes, and leaves no such literal where not.
std::optional<std::string> double_quoted(std::string_view inner) {
  std::string literal = "\"";
  for (size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '"') {
      literal += "\\\"";
    } else if (inner[i] == '\\' && i + 1 < inner.size()) {
      literal.append(inner, i, 2);
      ++i;
    } else if (inner[i] == '\\') {
      if (!edition.escapes) return std::nullopt;
      literal += "\\\\";
    } else {
      literal += inner[i];
    }
  }
  return literal + "\"";
}

// A lexical error, where the lexer stopped. An unknown byte is reported and
// blanked out so that the lexer can go on and find the next; any other
// error ends the reading. Gives whether the reading may go on.
bool report_lexical(const ScriptError& e, const SourceMap& map, std::string& work, Findings& out) {
  size_t at = std::min(map.next_start(), work.size());
  size_t where = map.to_original(at);
  if (raised(e.what(), message::UNKNOWN_CHARACTER)) {
    char c = at < work.size() ? work[at] : ' ';
    if (VELMOR_EDITION != VELMOR_EDITION_FULL && std::strchr("%[]", c) && c) {
      out.at_offset(where, Severity::error, "edition-construct",
                    format("%s has no '%c': the run stops before it starts with \"%s\"", edition_program, c,
                           e.what()));
      work[at] = ' ';
      return true;
    }
    // Bytes from 128 on come in runs (UTF-8 text, a byte order mark); no
    // byte of the run starts a token, so the run is one finding.
    size_t end = at + 1;
    while (static_cast<unsigned char>(c) >= 0x80 && end < work.size() &&
           static_cast<unsigned char>(work[end]) >= 0x80)
      ++end;
    std::string more = end - at > 1 ? format(" (nor do the %zu bytes after it)", end - at - 1) : "";
    std::string hint;
    Fix fix;
    if (c == '\'') {
      // A string in single quotes: one finding for the pair, and the hint.
      size_t close = work.find_first_of("'\n", at + 1);
      if (close != std::string::npos && work[close] == '\'') {
        end = close + 1;
        if (auto literal = double_quoted(std::string_view(work).substr(at + 1, close - at - 1)))
          fix = {"Write the string in double quotes", {out.edit(where, map.to_original(end), *literal)}};
      }
      hint = "; a string literal takes double quotes, as in \"text\"";
    }
    out.at_offset(where, Severity::error, "unknown-character",
                  format("%s: this byte starts no token%s, so the run stops before it starts%s", e.what(),
                         more.c_str(), hint.c_str()),
                  std::move(fix));
    if (at >= work.size()) return false;
    work.replace(at, end - at, end - at, ' ');
    return true;
  }
  if (raised(e.what(), message::UNTERMINATED_STRING)) {
    long length = at < work.size() && work[at] == '"' ? literal_length(work, at) : -1;
    if (length > edition_limits.max_text) {
      out.at_offset(where, Severity::error, "string-too-long",
                    format("this string literal holds %ld bytes, more than the %d a string may hold; the run "
                           "stops with \"%s\"",
                           length, edition_limits.max_text, message::UNTERMINATED_STRING));
    } else {
      out.at_offset(where, Severity::error, "unterminated-string",
                    format("%s: no quote closes this literal", message::UNTERMINATED_STRING));
    }
    return false;
  }
  if (raised(e.what(), message::TOO_MANY_TOKENS)) {
    out.at_offset(where, Severity::error, "too-many-tokens",
                  format("%s: this token is one more than the script may hold, so the run stops before it "
                         "starts",
                         e.what()));
    return false;
  }
  out.at_offset(where, Severity::error, "syntax-error", e.what());
  return false;
}

// The lexer stops at its first error; the whole text is read again after
// each unknown byte, up to this many times.
constexpr int MAX_LEXICAL_FINDINGS = 64;

// Tokenizes the stripped text; gives whether it holds no lexical error.
bool read_tokens(const SourceMap& map, Findings& out) {
  // The copy in which each unknown byte found so far is blanked out; it
  // keeps the stripped text's length, so the map's offsets hold for it.
  std::string work(map.stripped());
  SourceMap in_work(map.original(), work);
  bool clean = true;
  for (int round = 0; round < MAX_LEXICAL_FINDINGS; ++round) {
    try {
      tokenize(work.c_str());
      return clean;
    } catch (const ScriptError& e) {
      clean = false;
      in_work.locate(tokens, static_cast<int>(tokens.size()));
      if (!report_lexical(e, in_work, work, out)) return false;
    }
  }
  return false;
}

void check_strings(const SourceMap& map, Findings& out) {
  if (!edition.line_numbers) return;
  for (int k = 0; k < token_count; ++k) {
    if (tokens[k].type != TOKEN_STRING) continue;
    std::string_view source = map.stripped().substr(map.token_start(k), map.token_end(k) - map.token_start(k));
    long feeds = std::count(source.begin(), source.end(), '\n');
    if (feeds == 0) continue;
    out.at_token(k, Severity::warning, "multiline-string",
                 format("this string literal holds %ld line feed(s): the interpreter numbers every line after "
                        "it %ld lower, so its error messages there name an earlier line; write \\n instead",
                        feeds, feeds));
  }
}

}  // namespace

std::vector<Finding> lint_text(const std::string& file_text) {
  // A NUL byte ends the script there, as it does for the interpreter.
  const std::string original(file_text.c_str());
  const std::string stripped = strip_config(original.c_str());
  SourceMap map(original, stripped);
  Findings out(map);
  check_header(original, map, out);
  if (read_tokens(map, out)) {
    map.locate(tokens, token_count);
    check_strings(map, out);
    check_statements(map, out);
  }
  std::vector<Finding> found = out.take();
  apply_suppressions(original, found);
  return found;
}

}  // namespace velmor::lint
