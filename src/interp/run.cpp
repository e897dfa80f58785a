// Running a script: the header line, tokenizing and the statement loop.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "interp.hpp"

namespace velmor {

namespace {

bool rand_seeded = false;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool is_space(char c) { return is_blank(c) || c == '\v' || c == '\f'; }

// Where the header begins: after leading blanks on the first line, or, in
// the beta edition, anywhere on the first line. Null when there is none.
const char* find_header(const char* text) {
  const char* p = text;
  if constexpr (edition.strict_header) {
    while (is_blank(*p)) ++p;
    return std::strncmp(p, "sg<", 3) == 0 ? p : nullptr;
  }
  const char* line_end = std::strchr(p, '\n');
  const char* found = std::strstr(p, "sg<");
  return found && (!line_end || found <= line_end) ? found : nullptr;
}

}  // namespace

// Detection looks at the first line only; the search for "nel" then runs to
// the first ">", past line ends if need be.
void parse_config(const char* text) {
  print_newline = 1;
  const char* p = find_header(text);
  if (!p) return;
  for (p += 3; *p && *p != '>'; ++p) {
    if (std::strncmp(p, "nel", 3) == 0) {
      print_newline = 0;
      return;
    }
  }
}

// Removal passes over blanks and whole comment lines first, so a header
// after a comment line is removed although it was not applied; the line
// goes with its line feed. The beta edition passes over blanks and "#"
// characters alone, and keeps the line feed.
std::string strip_config(const char* text) {
  const char* p = text;
  for (;;) {
    if (edition.strict_header ? is_blank(*p) : is_space(*p) || *p == '#') {
      ++p;
    } else if (edition.strict_header && *p == '#') {
      while (*p && *p != '\n') ++p;
      if (*p) ++p;
    } else {
      break;
    }
  }
  if (std::strncmp(p, "sg<", 3) != 0) return text;
  const char* line_end = std::strchr(p, '\n');
  std::string stripped(text, p);
  if (line_end) stripped += line_end + (edition.strict_header ? 1 : 0);
  return stripped;
}

void run(const char* text) {
  if (edition.random && !rand_seeded) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    rand_seeded = true;
  }
  parse_config(text);
  std::string working = strip_config(text);
  tokenize(working.c_str());
  current_token = 0;
  while (!check(TOKEN_EOF)) execute_statement();
}

#ifndef _WIN32
namespace {

void fold_line_ends(std::string& text) {
  size_t out = 0;
  for (size_t k = 0; k < text.size(); ++k)
    if (!(text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n')) text[out++] = text[k];
  text.resize(out);
}

}  // namespace
#endif

void run_nested(const char* text) {
  struct SetAside {
    Script outer = std::move(script);  // its tokens, their prepared forms, the cursor and the line
    ~SetAside() { script = std::move(outer); }
  } saved;
  run(text);
}

namespace {

// The whole text of an open script file. A regular file larger than a
// script may be is refused before anything is read; a pipe or a device
// (velmor /dev/stdin, velmor <(generate)) is read in pieces until its end
// and refused as soon as it passes the limit, so that neither a huge file
// nor an endless device is ever taken whole into memory.
std::string read_script(FILE* f, const char* path) {
  struct stat info;
  // A directory opens, but holds no script to read.
  if (fstat(fileno(f), &info) != 0 || S_ISDIR(info.st_mode)) error(message::CANNOT_READ_FILE, path);
  auto too_large = [path] { error(message::SCRIPT_TOO_LARGE, MAX_SCRIPT_BYTES, path); };
  std::string text;
  if (S_ISREG(info.st_mode)) {
    if (info.st_size > MAX_SCRIPT_BYTES) too_large();
    text.reserve(static_cast<size_t>(info.st_size));
  }
  char piece[1 << 16];
  while (size_t got = std::fread(piece, 1, sizeof piece, f)) {
    if (text.size() + got > static_cast<size_t>(MAX_SCRIPT_BYTES)) too_large();
    text.append(piece, got);
  }
  if (std::ferror(f)) error(message::CANNOT_READ_FILE, path);
  return text;
}

}  // namespace

void run_file(const char* path) {
  FILE* f = std::fopen(path, "r");
  if (!f) error(message::CANNOT_OPEN_FILE, path);
  std::string text;
  {
    struct Close {
      FILE* f;
      ~Close() { std::fclose(f); }
    } close{f};
    text = read_script(f, path);
  }
#ifndef _WIN32
  // The Windows editions read scripts in text mode, where a CR LF pair
  // arrives as LF; elsewhere the pairs are folded here.
  if constexpr (edition.text_mode) fold_line_ends(text);
#endif
  // A NUL byte ends the script there: the text is read as a C string.
  run(text.c_str());
}

void reset_interpreter() { interpreter = Interpreter(); }

}  // namespace velmor
