/*
 * Reads and writes length-framed messages on C streams. read_message takes header lines up to an
 * empty one, then exactly as many bytes as the header announced, which leaves the stream at the
 * next header. An oversized body is still consumed for that reason.
 */
#include "lsp/framing.hpp"

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "interp/limits.hpp"

namespace velmor::lsp {

namespace {

// A header line without its line end; false at the end of the input. A
// line longer than any header is cut, and the rest of it skipped.
bool read_line(std::FILE* in, std::string& line) {
  line.clear();
  int c;
  while ((c = std::getc(in)) != EOF && c != '\n')
    if (line.size() < 1024) line += static_cast<char>(c);
  // A last line without its "\n" is dropped and counts as the end.
  if (c == EOF) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Compares without regard to case; both must end together, so "Content" does not match
// "Content-Length".
bool same_name(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && !b[i];
}

}  // namespace

Read read_message(std::FILE* in, std::string& body, std::string& why) {
  std::string line;
  long long length = -1;
  bool bad_length = false, any = false;
  for (;;) {
    if (!read_line(in, line)) return Read::end;
    if (line.empty()) {
      if (any) break;
      continue;  // blank lines between messages carry nothing
    }
    any = true;
    size_t colon = line.find(':');
    if (colon == std::string::npos || !same_name(line.substr(0, colon), "Content-Length")) continue;
    std::string value = line.substr(colon + 1);
    size_t start = value.find_first_not_of(" \t");
    char* rest = nullptr;
    const char* digits = start == std::string::npos ? "" : value.c_str() + start;
    // strtoll by itself would accept a sign, so the first byte must be a digit. After the number
    // only blanks may follow: "12 " is taken, "12x" and "-5" are not.
    long long n = std::isdigit(static_cast<unsigned char>(*digits)) ? std::strtoll(digits, &rest, 10) : -1;
    bool ok = n >= 0 && rest && std::string_view(rest).find_first_not_of(" \t") == std::string_view::npos;
    if (ok) length = n;
    else bad_length = true;
  }
  // One bad Content-Length spoils the message even beside a good one; among several good ones the
  // last counts.
  if (bad_length || length < 0) {
    why = bad_length ? "the Content-Length header is not a number" : "the message has no Content-Length header";
    return Read::malformed;
  }
  if (length > MAX_LSP_MESSAGE_BYTES) {
    // Skipped whole, so that the next header is read where it starts.
    char piece[1 << 16];
    for (long long left = length; left > 0;) {
      size_t got = std::fread(piece, 1, left < static_cast<long long>(sizeof piece) ? left : sizeof piece, in);
      if (got == 0) return Read::end;
      left -= static_cast<long long>(got);
    }
    why = "the message is larger than a message may be (" + std::to_string(MAX_LSP_MESSAGE_BYTES) + " bytes)";
    return Read::malformed;
  }
  // The limit is checked above, before this allocates what the header asks for.
  body.resize(static_cast<size_t>(length));
  if (length > 0 && std::fread(body.data(), 1, body.size(), in) != body.size()) return Read::end;
  return Read::message;
}

bool write_message(std::FILE* out, const std::string& body) {
  std::fprintf(out, "Content-Length: %zu\r\n\r\n", body.size());
  std::fwrite(body.data(), 1, body.size(), out);
  // The stream's error flag stays set, so a failure of either write above is noticed here.
  return std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace velmor::lsp
