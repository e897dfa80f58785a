// The built-in statements: console, conversion, random numbers, strings,
// arrays, files and time. Each family's file keeps its handlers to itself
// and ends with the rows it adds to the statement routing table.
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

}  // namespace velmor
