// The global variable store and its result variables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "interp/profile.hpp"

namespace velmor {

enum VarKind { VAR_NUMBER, VAR_STRING, VAR_ARRAY };

struct Variable {
  std::string name;              // at most MAX_NAME characters
  double number = 0;
  std::string string;            // at most MAX_TEXT bytes
  int is_string = 0;
  int is_array = 0;
  std::vector<double> elements;  // the array's elements in use; at most MAX_ELEMENTS
  int next_same_name = -1;       // index of the next record bearing this name

  int count() const { return static_cast<int>(elements.size()); }
  void set_kind(VarKind kind) {
    is_string = kind == VAR_STRING;
    is_array = kind == VAR_ARRAY;
  }
};

// Records are only appended, never moved or removed, so a pointer to one
// stays valid for the whole process.
extern Variable vars[MAX_VARIABLES];
extern int var_count;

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

// Empties the store (for running several scripts in one process in tests).
void reset_variables();

}  // namespace velmor
