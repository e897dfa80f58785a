// String built-ins: upper, lower, trim, substring, char_at, replace, split.
// Bytes are characters; only ASCII letters change case and only ASCII
// blanks are white space.
#include <cstdlib>
#include <string>

#include "builtins/args.hpp"
#include "builtins/builtins.hpp"

namespace velmor {

namespace {

// Results are built in buffers that keep their room from call to call.
std::string& scratch() {
  static std::string text;
  text.clear();
  return text;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void store_mapped(const char* result, const std::string& s, char (*map)(char)) {
  std::string& out = scratch();
  for (char c : s) out += map(c);
  store_string(result, out);
}

void execute_upper() {
  constexpr auto& names = builtin_names<TOKEN_UPPER>;
  store_mapped(names.result, read_arguments<argument_lists::upper>().text(0), to_upper);
}

void execute_lower() {
  constexpr auto& names = builtin_names<TOKEN_LOWER>;
  store_mapped(names.result, read_arguments<argument_lists::lower>().text(0), to_lower);
}

void execute_trim() {
  constexpr auto& names = builtin_names<TOKEN_TRIM>;
  const std::string& s = read_arguments<argument_lists::trim>().text(0);
  size_t first = 0, last = s.size();
  while (first < last && is_space(s[first])) ++first;
  while (last > first && is_space(s[last - 1])) --last;
  store_string(names.result, std::string_view(s).substr(first, last - first));
}

// Start and count are clamped in turn, so a start past the end selects the
// last byte rather than nothing.
void execute_substring() {
  constexpr auto& names = builtin_names<TOKEN_SUBSTRING>;
  const Arguments a = read_arguments<argument_lists::substring>();
  const std::string& s = a.text(0);
  int start = to_int32(a.number(1));
  int count = to_int32(a.number(2));
  int n = static_cast<int>(s.size());
  if (n == 0) return store_string(names.result, "");
  if (start < 0) start = 0;
  if (start > n - 1) start = n - 1;
  if (count < 0) count = 0;
  if (count > n - start) count = n - start;
  store_string(names.result, std::string_view(s).substr(start, count));
}

void execute_char_at() {
  constexpr auto& names = builtin_names<TOKEN_CHAR_AT>;
  const Arguments a = read_arguments<argument_lists::char_at>();
  const std::string& s = a.text(0);
  int index = to_int32(a.number(1));
  int n = static_cast<int>(s.size());
  if (index < 0 || index >= n) error(message::INDEX_OUT_OF_BOUNDS, index, n);
  store_string(names.result, std::string_view(s).substr(index, 1));
}

// Left to right without overlap; inserted text is never searched again. An
// empty old string matches before every byte and at the end, so the new
// string lands between all bytes and around them. The output is cut at the
// longest string value.
void execute_replace() {
  constexpr auto& names = builtin_names<TOKEN_REPLACE>;
  const Arguments a = read_arguments<argument_lists::replace>();
  const std::string& s = a.text(0);
  const std::string& old_text = a.text(1);
  const std::string& new_text = a.text(2);
  std::string& out = scratch();
  auto append = [&out](std::string_view text) { out.append(text.substr(0, MAX_TEXT - out.size())); };
  size_t p = 0;
  while (p < s.size() && out.size() < MAX_TEXT) {
    if (s.compare(p, old_text.size(), old_text) == 0) {
      append(new_text);
      if (!old_text.empty()) {
        p += old_text.size();
        continue;
      }
      // The empty match moves on by one byte, which is copied.
      if (out.size() == MAX_TEXT) break;
    }
    out += s[p++];
  }
  if (old_text.empty() && p == s.size()) append(new_text);
  store_string(names.result, out);
}

// Pieces between delimiters become numbers as atof reads them; an empty
// piece gives 0 except at the very end. More pieces than an array holds stop
// the script as push does.
void execute_split() {
  constexpr auto& names = builtin_names<TOKEN_SPLIT>;
  const Arguments a = read_arguments<argument_lists::split>();
  const std::string& s = a.text(0);
  const std::string& delimiter = a.text(1);
  if (delimiter.empty()) error(message::EMPTY_DELIMITER);
  Variable* result = store_result(names.result);
  result->set_kind(VAR_ARRAY);
  result->elements.clear();
  std::string& piece = scratch();
  auto append_piece = [&] {
    if (result->count() == MAX_ELEMENTS) error(message::ARRAY_FULL, result->name.c_str());
    result->elements.push_back(std::atof(piece.c_str()));
    piece.clear();
  };
  size_t p = 0;
  while (p < s.size()) {
    if (s.compare(p, delimiter.size(), delimiter) == 0) {
      append_piece();
      p += delimiter.size();
    } else {
      if (piece.size() < MAX_TEXT) piece += s[p];
      ++p;
    }
  }
  if (!piece.empty()) append_piece();
}

}  // namespace

std::span<const StatementRow> string_statements() {
  static constexpr StatementRow rows[] = {
      builtin_row(builtin_names<TOKEN_UPPER>, execute_upper),
      builtin_row(builtin_names<TOKEN_LOWER>, execute_lower),
      builtin_row(builtin_names<TOKEN_TRIM>, execute_trim),
      builtin_row(builtin_names<TOKEN_SUBSTRING>, execute_substring),
      builtin_row(builtin_names<TOKEN_CHAR_AT>, execute_char_at),
      builtin_row(builtin_names<TOKEN_REPLACE>, execute_replace),
      builtin_row(builtin_names<TOKEN_SPLIT>, execute_split),
  };
  return rows;
}

}  // namespace velmor
