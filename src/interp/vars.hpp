// The global variable store and its result variables.
#pragma once

#include <string>
#include <vector>

#include "limits.hpp"

namespace velmor {

enum VarKind { VAR_NUMBER, VAR_STRING, VAR_ARRAY };

struct Variable {
  std::string name;              // at most MAX_NAME characters
  double number = 0;
  std::string string;            // at most MAX_TEXT bytes
  int is_string = 0;
  int is_array = 0;
  std::vector<double> elements;  // the array's elements in use; at most MAX_ELEMENTS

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

Variable* find_variable(const std::string& name);
Variable* create_variable(const std::string& name);
Variable* store_result(const std::string& name);

// Fails with "Too many variables" when no record is left.
void check_variable_room();

// Cuts text to the longest string value.
std::string cut_text(std::string text);

// Empties the store (for running several scripts in one process in tests).
void reset_variables();

}  // namespace velmor
