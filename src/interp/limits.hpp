// Every fixed limit of the language, the package manager and the
// self-update lives here, once, with the values each edition chooses.
#pragma once

#include <climits>
#include <cstddef>

#include "interp/edition.hpp"

namespace velmor {

inline constexpr int UNLIMITED = INT_MAX;  // a text limit an edition does not have

// The limits an edition chooses. The core edition keeps the full one's.
struct EditionLimits {
  int max_tokens;     // tokens of one script, the end-of-input token included
  int max_variables;  // records of the variable store
  int max_text;       // bytes of a string literal, a string value, any token text
  int max_name;       // characters of an identifier, a number literal, a variable name
};
inline constexpr EditionLimits full_limits = {.max_tokens = 4096, .max_variables = 256, .max_text = 1023, .max_name = 63};
inline constexpr EditionLimits beta_limits = {
    .max_tokens = 1000, .max_variables = 100, .max_text = UNLIMITED, .max_name = UNLIMITED};
inline constexpr const EditionLimits& edition_limits =
    VELMOR_EDITION == VELMOR_EDITION_BETA ? beta_limits : full_limits;

inline constexpr int MAX_TOKENS = edition_limits.max_tokens;
inline constexpr int MAX_VARIABLES = edition_limits.max_variables;
inline constexpr int MAX_TEXT = full_limits.max_text;  // the longest text a string buffer holds in any edition
inline constexpr int MAX_NAME = full_limits.max_name;

inline constexpr int MAX_ELEMENTS = 1000;      // numbers one array variable holds
inline constexpr int MAX_NESTING = 2048;       // statements running inside one another, package runs included
inline constexpr int NUMBER_TEXT_SIZE = 32;    // buffer for any "%g" text, its NUL included
inline constexpr int KNOWN_RESULTS = 32;       // result variable names whose records store_result remembers
inline constexpr int PREPARED_DEPTH = 256;     // "(", calls and prefix operators nested in a prepared
                                               // expression; deeper ones run from the tokens
inline constexpr int STEP_DEPTH = 64;          // blocks inside blocks prepared at once, before any runs;
                                               // deeper ones are prepared when they first run
inline constexpr int MAX_SCRIPT_BYTES = 16 << 20;  // bytes of a script file: 4096 tokens of the longest
                                                  // text take 4 MiB, the rest leaves room for comments

// The package manager.
inline constexpr int MAX_PACKAGES = 100;            // rows of the package table
inline constexpr int MAX_REPOSITORIES = 10;         // rows of the repository table
inline constexpr int PACKAGE_NAME_SIZE = 64;        // field widths, NUL included
inline constexpr int PACKAGE_VERSION_SIZE = 32;
inline constexpr int PACKAGE_REPOSITORY_SIZE = 1024;
inline constexpr int PACKAGE_TIME_SIZE = 64;
inline constexpr int REPOSITORY_URL_SIZE = 1024;
inline constexpr int STATE_LINE_SIZE = 1024;        // one read of a package file line, NUL included
inline constexpr int MAX_PACKAGE_CODE = 40959;      // bytes of a package's code text
inline constexpr int MAX_PACKAGE_NESTING = 32;      // package runs inside package runs
inline constexpr unsigned long MAX_PACKAGE_DOWNLOAD = 1048576;  // bytes of a downloaded package or library file
// The most a state file's rows can need: every row its table keeps, each
// with its fields at full width, their separators and a CR LF ending.
inline constexpr long PACKAGE_ROW_LIMIT = (PACKAGE_NAME_SIZE - 1) + (PACKAGE_VERSION_SIZE - 1) +
                                          (PACKAGE_REPOSITORY_SIZE - 1) + (PACKAGE_TIME_SIZE - 1) + 3 + 2;
inline constexpr long PACKAGES_FILE_LIMIT = MAX_PACKAGES * PACKAGE_ROW_LIMIT;
inline constexpr long REPOSITORIES_FILE_LIMIT = MAX_REPOSITORIES * (REPOSITORY_URL_SIZE - 1 + 2);
// Waiting for another run's lock on the state: a try every 50 ms, after a
// second a word on standard error, after 30 s the operation gives up.
inline constexpr unsigned LOCK_TRY_PAUSE_US = 50'000;
inline constexpr int LOCK_QUIET_SECONDS = 1;
inline constexpr int LOCK_WAIT_SECONDS = 30;

// The self-update.
inline constexpr unsigned long MAX_VERSION_TEXT = 1024;  // bytes of the latest version text downloaded
inline constexpr size_t MAX_LATEST_VERSION = 127;        // characters of that text kept
inline constexpr size_t MAX_VERSION = 100;               // characters of a usable version
inline constexpr unsigned long long MAX_RELEASE_PROGRAM = 256ULL << 20;  // bytes of the velmor in a release
                                                                       // archive: a program with ample room
inline constexpr size_t MAX_RELEASE_LISTING = 1 << 20;   // bytes of an archive's table of contents read
inline constexpr int TRY_RUN_SECONDS = 10;               // the new program's time to print its version
inline constexpr size_t MAX_TRY_OUTPUT = 4096;           // bytes of what it prints that are read

// velmor-lint's configuration file.
inline constexpr long long MAX_LINT_CONFIG_BYTES = 1 << 20;  // bytes of a velmor-lint.toml: settings, not data

// The language server.
inline constexpr long long MAX_LSP_MESSAGE_BYTES = 6LL * MAX_SCRIPT_BYTES + (1 << 20);  // one message: a whole
                                              // script with every byte escaped as \uXXXX, and room for the rest

}  // namespace velmor
