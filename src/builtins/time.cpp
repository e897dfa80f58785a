// Time built-ins: time and timestamp.
#include <ctime>

#include "builtins/args.hpp"
#include "builtins/builtins.hpp"

namespace velmor {

namespace {

void execute_time() {
  open_call("time");
  consume(TOKEN_RPAREN, "Expected ')' after time");
  std::time_t now = std::time(nullptr);
  char text[64] = "";
  if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
  store_string("__time_result", text);
}

void execute_timestamp() {
  open_call("timestamp");
  consume(TOKEN_RPAREN, "Expected ')' after timestamp");
  store_number("__timestamp_result", static_cast<double>(std::time(nullptr)));
}

}  // namespace

std::span<const StatementRow> time_statements() {
  static constexpr StatementRow rows[] = {
      {TOKEN_TIME, nullptr, execute_time, "Expected ';' after time"},
      {TOKEN_TIMESTAMP, nullptr, execute_timestamp, "Expected ';' after timestamp"},
  };
  return rows;
}

}  // namespace velmor
