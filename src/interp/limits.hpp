// Every fixed limit of the language lives here, once.
#pragma once

#include <climits>
#include <cstddef>

namespace velmor {

inline constexpr int FULL_MAX_TOKENS = 4096;   // tokens of one script, the end-of-input token included
inline constexpr int BETA_MAX_TOKENS = 1000;   // the same in the beta edition
inline constexpr int MAX_TEXT = 1023;          // bytes of a string literal, a string value, any token text
inline constexpr int MAX_NAME = 63;            // characters of an identifier, a number literal, a variable name
inline constexpr int FULL_MAX_VARIABLES = 256; // records of the variable store
inline constexpr int BETA_MAX_VARIABLES = 100; // the same in the beta edition
inline constexpr int MAX_ELEMENTS = 1000;      // numbers one array variable holds
inline constexpr int MAX_NESTING = 2048;       // statements running inside one another, package runs included
inline constexpr int NUMBER_TEXT_SIZE = 32;    // buffer for any "%g" text, its NUL included
inline constexpr int KNOWN_RESULTS = 32;       // result variable names whose records store_result remembers
inline constexpr int PREPARED_DEPTH = 256;     // "(", calls and prefix operators nested in a prepared
                                               // expression; deeper ones run from the tokens
inline constexpr int MAX_SCRIPT_BYTES = 16 << 20;  // bytes of a script file: 4096 tokens of the longest
                                                  // text take 4 MiB, the rest leaves room for comments
inline constexpr int UNLIMITED = INT_MAX;      // a text limit an edition does not have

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

// The self-update.
inline constexpr unsigned long MAX_VERSION_TEXT = 1024;  // bytes of the latest version text downloaded
inline constexpr size_t MAX_LATEST_VERSION = 127;        // characters of that text kept
inline constexpr size_t MAX_VERSION = 100;               // characters of a usable version

}  // namespace velmor
