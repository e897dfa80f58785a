// The one place that turns a failure into a script error.
#include <cstdarg>
#include <cstdio>

#include "interp.hpp"
#include "platform/diagnostics.hpp"

namespace velmor {

namespace {

std::string message_of(const char* format, va_list args) {
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_list again;
  va_copy(again, args);
  int size = std::vsnprintf(nullptr, 0, format, args);
  // The measured size leaves out the terminator: "%d" with 42 gives 2, and the second pass may
  // then write 3 bytes. A negative size, a failed conversion, gives an empty message.
  std::string message(size > 0 ? size : 0, '\0');
  std::vsnprintf(message.data(), message.size() + 1, format, again);
  va_end(again);
  return message;
}

}  // namespace

void error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = message_of(format, args);
  va_end(args);
  throw ScriptError(current_line, message);
}

void error_at(int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = message_of(format, args);
  va_end(args);
  throw ScriptError(line, message);
}

void error_got(const char* message, const Token& found) {
  // error throws, so the call below is reached only in editions that show the found text. "%s"
  // keeps a "%" in the message from being read as a conversion.
  if (!edition.found_text) error("%s", message);
  error(message::FOUND, message, found.text.c_str());
}

std::string error_line(const ScriptError& e) {
  std::string line = message::ERROR_PREFIX;
  if (edition.line_numbers) {
    char numbered[48];
    std::snprintf(numbered, sizeof numbered, message::ERROR_AT_LINE_PREFIX, e.line);
    line = numbered;
  }
  return line + e.what() + "\n";
}

int report_error(const ScriptError& e) {
  std::string line = error_line(e);
  write_error(line);
  return 1;
}

void check_output(bool flush) {
  if (!output_ok(flush)) throw OutputFailed(current_line, message::OUTPUT_FAILED);
}

// Throws nothing itself: the error is built for the current line and handed straight to
// report_error.
int report_out_of_memory() { return report_error(ScriptError(current_line, message::OUT_OF_MEMORY)); }

}  // namespace velmor
