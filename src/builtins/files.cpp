// File built-ins: read_file, write_file, append_file. Names are used exactly
// as the script gives them, relative to the working directory: opening the
// file a script names is the point of these statements.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "builtins/args.hpp"
#include "builtins/builtins.hpp"

namespace velmor {

namespace {

// A fuzzing build keeps scripts inside the scratch directory its harness
// runs in: a name that could lead out of it opens nothing.
FILE* open_named(const std::string& name, const char* mode) {
#ifdef VELMOR_FUZZ
  if (name.starts_with('/') || name.find("..") != std::string::npos) return nullptr;
#endif
  return std::fopen(name.c_str(), mode);
}

bool is_directory(FILE* f) {
  struct stat info;
  return fstat(fileno(f), &info) == 0 && S_ISDIR(info.st_mode);
}

struct WriteMode {
  const ArgumentList& arguments;  // the file's name, then the content
  const char* mode;               // "we" or "ae": close-on-exec, as every file velmor opens
  const char* open_failed;        // the formats of the failures, given the file name
  const char* write_failed;
};

// The data must reach the file: a failure while writing or closing (a full
// disk) stops the script rather than passing silently. The file is closed
// before any error. The modes are template arguments so that the compiler
// checks the failures' formats against the file name they are given.
template <const WriteMode& m>
void write_text() {
  const Arguments a = read_arguments<m.arguments>();
  const std::string& file = a.text(0);
  const std::string& content = a.text(1);
  FILE* f = open_named(file, m.mode);
  if (!f) error(m.open_failed, file.c_str());
  bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  bool closed = std::fclose(f) == 0;
  if (!written || !closed) error(m.write_failed, file.c_str());
}

// Reads the file's first bytes, at most a string's length; a NUL byte ends
// the string there.
void execute_read_file() {
  constexpr auto& names = builtin_names<TOKEN_READ_FILE>;
  const std::string& file = read_arguments<argument_lists::read_file>().text(0);
  FILE* f = open_named(file, "re");
  // A directory opens, but there is nothing to read in it.
  if (f && is_directory(f)) {
    std::fclose(f);
    f = nullptr;
  }
  if (!f) error(message::READ_OPEN_FAILED, file.c_str());
  char text[MAX_TEXT + 1];
  size_t n = 0;
  for (int c; n < MAX_TEXT && (c = std::fgetc(f)) != EOF;) text[n++] = static_cast<char>(c);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) error(message::READ_FAILED, file.c_str());
  text[n] = '\0';
  store_string(names.result, text);
}

void execute_write_file() {
  static constexpr WriteMode mode = {argument_lists::write_file, "we", message::WRITE_OPEN_FAILED,
                                     message::WRITE_FAILED};
  write_text<mode>();
}

void execute_append_file() {
  static constexpr WriteMode mode = {argument_lists::append_file, "ae", message::APPEND_OPEN_FAILED,
                                     message::APPEND_FAILED};
  write_text<mode>();
}

}  // namespace

std::span<const StatementRow> file_statements() {
  static constexpr StatementRow rows[] = {
      builtin_row(builtin_names<TOKEN_READ_FILE>, execute_read_file),
      builtin_row(builtin_names<TOKEN_WRITE_FILE>, execute_write_file),
      builtin_row(builtin_names<TOKEN_APPEND_FILE>, execute_append_file),
  };
  return rows;
}

}  // namespace velmor
