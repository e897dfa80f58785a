// The variable store: a fixed table of records, looked up by first record.
#include <unordered_map>

#include "interp.hpp"

namespace velmor {

Variable vars[MAX_VARIABLES];
int var_count = 0;

namespace {

// Name to the index of its first record. Records are never removed or
// reordered, so once a name has a first record it keeps it.
std::unordered_map<std::string, int> first_record;

}  // namespace

Variable* find_variable(const std::string& name) {
  auto it = first_record.find(name);
  return it == first_record.end() ? nullptr : &vars[it->second];
}

void check_variable_room() {
  if (var_count == MAX_VARIABLES) error("Too many variables (max %d)", MAX_VARIABLES);
}

Variable* create_variable(const std::string& name) {
  check_variable_room();
  Variable& v = vars[var_count];
  v = Variable();
  v.name = name.substr(0, MAX_NAME);
  first_record.emplace(v.name, var_count);
  ++var_count;
  return &v;
}

Variable* store_result(const std::string& name) {
  Variable* v = find_variable(name);
  return v ? v : create_variable(name);
}

std::string cut_text(std::string text) {
  if (text.size() > static_cast<size_t>(MAX_TEXT)) text.resize(MAX_TEXT);
  return text;
}

Variable* variable_of(const Token& identifier) {
  if (identifier.var_slot >= 0) return &vars[identifier.var_slot];
  Variable* v = find_variable(identifier.text);
  // Only a hit is remembered: a missing name may be declared later.
  if (v) identifier.var_slot = static_cast<int>(v - vars);
  return v;
}

void reset_variables() {
  for (int k = 0; k < var_count; ++k) vars[k] = Variable();
  var_count = 0;
  first_record.clear();
}

}  // namespace velmor
