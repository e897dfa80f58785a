// Every message a run can stop with, each text written once. Code names the
// entry (message::UNDEFINED_VARIABLE), never the text, so that velmor-lint
// can quote the run's own words and a test can hold each text to one place.
//
// An entry is a char array when every edition says the same, and a pointer
// chosen with say(full, beta) when the beta edition says less; either way the
// compiler sees the text, so printf-style entries keep their format checking
// where error() and error_at() are called. A missing token's message goes to
// consume(), missing() or error_got(), which add the token found (FOUND) in
// the editions that name it.
#pragma once

#include "interp/profile.hpp"

namespace velmor::message {

// ---- the error line ----

inline constexpr char ERROR_PREFIX[] = "[Error] ";  // editions without line numbers
inline constexpr char ERROR_AT_LINE_PREFIX[] = "[Error at line %d] ";
inline constexpr char FOUND[] = "%s (got '%s')";  // a missing token's message, then the token found instead
inline constexpr char OUTPUT_FAILED[] = "Failed to write standard output";
inline constexpr char OUT_OF_MEMORY[] = "Out of memory";

// ---- reading the script ----

inline constexpr char CANNOT_OPEN_FILE[] = "Cannot open file: %s";
// A script file that opens but cannot be read (a directory, a read error):
// the beta edition has no words of its own for it.
inline constexpr const char* CANNOT_READ_FILE = say("Cannot read file: %s", CANNOT_OPEN_FILE);
inline constexpr const char* UNKNOWN_CHARACTER = say("Unknown character: '%c'", "Unknown character: %c");
inline constexpr char UNTERMINATED_STRING[] = "Unterminated string literal";

// ---- the cursor and the grammar ----

// The bare forms, which are also the beta edition's words for most of the
// longer ones below.
inline constexpr char EXPECTED_LPAREN[] = "Expected '('";
inline constexpr char EXPECTED_RPAREN[] = "Expected ')'";
inline constexpr char EXPECTED_LBRACE[] = "Expected '{'";
inline constexpr char EXPECTED_RBRACE[] = "Expected '}'";  // a block whose '}' never comes
inline constexpr char EXPECTED_SEMICOLON[] = "Expected ';'";
inline constexpr char EXPECTED_COMMA[] = "Expected ','";
inline constexpr char EXPECTED_ASSIGN[] = "Expected '='";
inline constexpr char EXPECTED_EXPRESSION[] = "Expected expression";
inline constexpr char STRING_IN_EXPRESSION[] = "Cannot use string in expression";

// The fixed parts of every built-in's generated messages (BuiltinNames in
// token_list.hpp): each is followed by the built-in's word.
inline constexpr char LPAREN_AFTER[] = "Expected '(' after ";
inline constexpr char RPAREN_AFTER[] = "Expected ')' after ";
inline constexpr char SEMICOLON_AFTER[] = "Expected ';' after ";

// Statements that start with something no statement starts with.
inline constexpr char UNEXPECTED_TOKEN[] = "Unexpected token: %s";
inline constexpr char UNEXPECTED_IDENTIFIER[] = "Unexpected identifier: %s";
inline constexpr char UNEXPECTED_IDENTIFIER_UNNAMED[] = "Unexpected identifier";  // editions that name no token found

// var, assignment, print.
inline constexpr char VAR_NAME[] = "Expected variable name";
inline constexpr const char* VAR_ASSIGN = say("Expected '=' after variable name", EXPECTED_ASSIGN);
inline constexpr const char* VAR_SEMICOLON = say("Expected ';' after variable declaration", EXPECTED_SEMICOLON);
inline constexpr const char* ASSIGNMENT_SEMICOLON = say("Expected ';' after assignment", EXPECTED_SEMICOLON);
inline constexpr char PRINT_LPAREN[] = "Expected '(' after print";
inline constexpr char ARGUMENTS_COMMA[] = "Expected ',' between arguments";
inline constexpr const char* PRINT_COMMA = say(ARGUMENTS_COMMA, EXPECTED_COMMA);
inline constexpr const char* PRINT_SEMICOLON = say("Expected ';' after print", EXPECTED_SEMICOLON);
inline constexpr char UNEXPECTED_IN_PRINT[] = "Unexpected token in print: '%s'";
inline constexpr char UNEXPECTED_IN_PRINT_UNNAMED[] = "Unexpected token in print";  // editions that name no token found

// if, while, for.
inline constexpr const char* IF_LPAREN = say("Expected '(' after 'if'", EXPECTED_LPAREN);
inline constexpr const char* CONDITION_RPAREN = say("Expected ')' after condition", EXPECTED_RPAREN);  // if and while
inline constexpr const char* IF_LBRACE = say("Expected '{' after if condition", EXPECTED_LBRACE);
inline constexpr char ELSE_LBRACE[] = "Expected '{' after 'else'";
inline constexpr const char* WHILE_LPAREN = say("Expected '(' after 'while'", EXPECTED_LPAREN);
inline constexpr const char* WHILE_LBRACE = say("Expected '{' after while condition", EXPECTED_LBRACE);
inline constexpr char FOR_LPAREN[] = "Expected '(' after 'for'";
inline constexpr char FOR_SEMICOLON[] = "Expected ';' in for loop";  // after the initializer and after the condition

// ---- variables ----

inline constexpr char UNDEFINED_VARIABLE[] = "Undefined variable: %s";
inline constexpr char UNDEFINED_STRING[] = "Undefined variable or not a string: %s";  // a built-in's string argument
inline constexpr char UNDEFINED_ARRAY[] = "Undefined array: %s";
inline constexpr char NOT_AN_ARRAY[] = "Variable is not an array: %s";

// ---- operators and expression functions ----

inline constexpr char DIVISION_BY_ZERO[] = "Division by zero";
inline constexpr char MODULO_BY_ZERO[] = "Modulo by zero";
inline constexpr char UNDEFINED_FUNCTION[] = "Undefined function: %s";
inline constexpr char CALL_STRING[] = "Expected string argument";  // str() takes a string literal

// ---- built-in statements ----

// Strings.
inline constexpr char UPPER_STRING[] = "Expected string argument for upper()";
inline constexpr char LOWER_STRING[] = "Expected string argument for lower()";
inline constexpr char TRIM_STRING[] = "Expected string argument for trim()";
inline constexpr char SUBSTRING_STRING[] = "Expected string argument for substring()";
inline constexpr char CHAR_AT_STRING[] = "Expected string argument for char_at()";
inline constexpr char REPLACE_STRING[] = "Expected string argument for replace()";
inline constexpr char REPLACE_OLD[] = "Expected string argument for old substring";
inline constexpr char REPLACE_NEW[] = "Expected string argument for new substring";
inline constexpr char SPLIT_STRING[] = "Expected string argument for split()";
inline constexpr char SPLIT_DELIMITER[] = "Expected string argument for delimiter";
inline constexpr char STRING_COMMA[] = "Expected ',' after string";
inline constexpr char START_COMMA[] = "Expected ',' after start";  // substring(s, start, length)
inline constexpr char OLD_STRING_COMMA[] = "Expected ',' after old string";
inline constexpr char INDEX_OUT_OF_BOUNDS[] = "Index out of bounds: %d (string length: %d)";
inline constexpr char EMPTY_DELIMITER[] = "Delimiter cannot be empty";

// Arrays.
inline constexpr char PUSH_ARRAY[] = "Expected array name for push()";
inline constexpr char POP_ARRAY[] = "Expected array name for pop()";
inline constexpr char CONTAINS_ARRAY[] = "Expected array name for contains()";
inline constexpr char LENGTH_ARRAY[] = "Expected array name for length()";
inline constexpr char ARRAY_COMMA[] = "Expected ',' after array name";
inline constexpr char ARRAY_EMPTY[] = "Array is empty: %s";  // pop()

// Files.
inline constexpr char READ_FILE_NAME[] = "Expected filename string for read_file()";
inline constexpr char WRITE_FILE_NAME[] = "Expected filename string for write_file()";
inline constexpr char WRITE_FILE_CONTENT[] = "Expected content string for write_file()";
inline constexpr char APPEND_FILE_NAME[] = "Expected filename string for append_file()";
inline constexpr char APPEND_FILE_CONTENT[] = "Expected content string for append_file()";
inline constexpr char FILENAME_COMMA[] = "Expected ',' after filename";
inline constexpr char READ_OPEN_FAILED[] = "Failed to open file: %s";  // also a directory
inline constexpr char READ_FAILED[] = "Failed to read file: %s";
inline constexpr char WRITE_OPEN_FAILED[] = "Failed to open file for writing: %s";
inline constexpr char WRITE_FAILED[] = "Failed to write file: %s";  // the write or the close failed
inline constexpr char APPEND_OPEN_FAILED[] = "Failed to open file for appending: %s";
inline constexpr char APPEND_FAILED[] = "Failed to append to file: %s";

// Console, random numbers, conversions.
inline constexpr char INPUT_FAILED[] = "Failed to read input";  // input() at the end of standard input
inline constexpr char EMPTY_RANGE[] = "Empty range in rand_range()";
inline constexpr char TYPE_OF_VALUE[] = "Expected value for type_of()";

// ---- the package manager ----

inline constexpr char RYN_COMMAND[] = "Expected ryn command";
inline constexpr char UNKNOWN_RYN_COMMAND[] = "Unknown ryn command: %s";
inline constexpr char INSTALL_NAME[] = "Expected package name for install";
inline constexpr char UPDATE_NAME[] = "Expected package name for update";
inline constexpr char REMOVE_NAME[] = "Expected package name for remove";
inline constexpr char RYM_COMMAND[] = "Expected rym command";
inline constexpr char UNKNOWN_RYM_COMMAND[] = "Unknown rym command: %s";
inline constexpr char MIRROR_URL[] = "Expected repository URL for mirror";
// Printed to standard output, and the run goes on: the package did not run.
inline constexpr char PACKAGE_FILE_UNOPENED[] = "Error: Cannot open package file: %s\n";
inline constexpr char NO_PACKAGES[] = "Packages are not available in the browser";  // the playground's ryn and rym

// ---- limits (the values are in limits.hpp) ----

inline constexpr char TOO_MANY_TOKENS[] = "Too many tokens (max %d)";
inline constexpr char TOO_MANY_VARIABLES[] = "Too many variables (max %d)";
inline constexpr char TOO_DEEPLY_NESTED[] = "Too many nested statements (max %d)";
inline constexpr char SCRIPT_TOO_LARGE[] = "Script file too large (max %d bytes): %s";
inline constexpr char ARRAY_FULL[] = "Array is full: %s";  // push() and split()
inline constexpr char PACKAGE_CODE_TOO_LONG[] = "Package code too long (max %d bytes): %s";
// A package whose code installs packages, and so on.
inline constexpr char PACKAGE_RUNS_TOO_DEEP[] = "Too many nested package runs (max %d)";
inline constexpr char FUZZ_STEP_LIMIT[] = "Step limit of the fuzzing build reached";

}  // namespace velmor::message
