// Console built-ins: input, getch, clear, sleep, sleepms.
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "builtins/args.hpp"
#include "builtins/builtins.hpp"
#include "platform/interrupt.hpp"
#include "platform/screen.hpp"

namespace velmor {

namespace {

// input is no keyword: an identifier with this word and a "(" after it.
constexpr auto& input_names = argument_lists::input_names;

// A pause in microseconds: the fraction cut off, negative and NaN giving 0,
// at most the largest unsigned 32-bit count.
useconds_t pause_length(double microseconds) {
  if (!(microseconds > 0)) return 0;
  if (microseconds >= 4294967295.0) return 4294967295u;
  return static_cast<useconds_t>(microseconds);
}

void pause_for(double value, double scale) { pause_program(pause_length(value * scale)); }

void execute_input() {
  const std::string& prompt = read_arguments<argument_lists::input>().text(0);
  std::fputs(prompt.c_str(), stdout);
  check_output();
  char line[MAX_TEXT + 1];
  if (!std::fgets(line, sizeof line, stdin)) error(message::INPUT_FAILED);
  line[std::strcspn(line, "\n")] = '\0';
  store_string(input_names.result, line);
}

void execute_sleep() {
  pause_for(read_arguments<argument_lists::sleep>().number(0), 1000000);
}

void execute_sleepms() {
  pause_for(read_arguments<argument_lists::sleepms>().number(0), 1000);
}

void execute_clear() {
  read_arguments<argument_lists::clear>();
  check_output();
  clear_screen();
}

// Standard input switched to single keys without echo, for as long as this
// lives. A SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE meanwhile puts the saved mode back in
// the signal handler, before the process ends.
class KeyMode {
 public:
  KeyMode() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;  // no terminal: nothing to switch
    watch_terminal(&saved_);
    termios keys = saved_;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    switched_ = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
  }
  ~KeyMode() {
    if (switched_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    watch_terminal(nullptr);
  }
  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;

 private:
  termios saved_{};
  bool switched_ = false;
};

int read_key() {
  InterruptGuard guard;  // outlives the mode, so the mode is back before a signal ends the process
  KeyMode mode;
  // A signal that came before the read would leave it waiting for a key.
  throw_if_interrupted();
  int c = std::getchar();  // a signal ends the wait (EINTR)
  throw_if_interrupted();
  return c;
}

// One key without waiting for a line and without echo. When standard input
// is no terminal the byte is read all the same.
void execute_getch() {
  constexpr auto& names = builtin_names<TOKEN_GETCH>;
  read_arguments<argument_lists::getch>();
  int c = read_key();
  // End of input arrives as 0xFF; a NUL byte, which no string can hold,
  // leaves the empty string.
  char key[2] = {static_cast<char>(static_cast<unsigned char>(c)), '\0'};
  store_string(names.result, key);
}

}  // namespace

std::span<const StatementRow> console_statements() {
  static constexpr StatementRow rows[] = {
      builtin_row(input_names, execute_input),
      builtin_row(builtin_names<TOKEN_SLEEP>, execute_sleep),
      builtin_row(builtin_names<TOKEN_SLEEPMS>, execute_sleepms),
      builtin_row(builtin_names<TOKEN_CLEAR>, execute_clear),
      builtin_row(builtin_names<TOKEN_GETCH>, execute_getch),
  };
  return rows;
}

}  // namespace velmor
