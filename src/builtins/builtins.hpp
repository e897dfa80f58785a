// The built-in statements: console, conversion, random numbers, strings,
// arrays, files and time. Each family's file ends with the rows it adds to
// the statement routing table.
#pragma once

#include <span>

#include "interp/api.hpp"

namespace velmor {

std::span<const StatementRow> console_statements();
std::span<const StatementRow> convert_statements();
std::span<const StatementRow> random_statements();
std::span<const StatementRow> string_statements();
std::span<const StatementRow> array_statements();
std::span<const StatementRow> file_statements();
std::span<const StatementRow> time_statements();

void execute_input();
void execute_sleep();
void execute_sleepms();
void execute_clear();
void execute_getch();
void execute_str();
void execute_type_of();
void execute_rand();
void execute_rand_range();
void execute_upper();
void execute_lower();
void execute_trim();
void execute_substring();
void execute_char_at();
void execute_replace();
void execute_split();
void execute_push();
void execute_pop();
void execute_contains();
void execute_length();
void execute_read_file();
void execute_write_file();
void execute_append_file();
void execute_time();
void execute_timestamp();

}  // namespace velmor
