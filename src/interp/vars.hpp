// The global variable store (variable.hpp, its records in state.hpp) and
// its result variables.
#pragma once

#include <string_view>

#include "interp/cursor.hpp"

namespace velmor {

Variable* find_variable(std::string_view name);
Variable* create_variable(std::string_view name);
Variable* store_result(std::string_view name);

// The first record of the name that holds a string, passing over records of
// that name of another kind; `first` is the name's first record.
Variable* first_string_record(Variable* first);

// A result variable's record after store_result, given its value and kind.
void store_string(std::string_view name, std::string_view text);
void store_number(std::string_view name, double value);

// Fails with "Too many variables" when no record is left.
void check_variable_room();

}  // namespace velmor
