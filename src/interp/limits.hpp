// Every fixed limit of the language lives here, once.
#pragma once

namespace velmor {

inline constexpr int MAX_TOKENS = 4096;        // tokens of one script, the end-of-input token included
inline constexpr int MAX_TEXT = 1023;          // bytes of a string literal, a string value, any token text
inline constexpr int MAX_NAME = 63;            // characters of an identifier, a number literal, a variable name
inline constexpr int MAX_VARIABLES = 256;      // records of the variable store
inline constexpr int MAX_ELEMENTS = 1000;      // numbers one array variable holds
inline constexpr int NUMBER_TEXT_SIZE = 32;    // buffer for any "%g" text, its NUL included

}  // namespace velmor
