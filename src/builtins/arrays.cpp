// Array built-ins: push, pop, contains, length. The array is named by one
// identifier and looked up only after the closing ")": the first variable
// of that name, whatever its kind, must be an array.
#include "builtins/args.hpp"
#include "builtins/builtins.hpp"

namespace velmor {

namespace {

// The array name token, taken; the lookup comes later.
Variable& array_of(const Token& name) {
  Variable* v = variable_of(name);
  if (!v) error(message::UNDEFINED_ARRAY, name.text.c_str());
  if (!v->is_array) error(message::NOT_AN_ARRAY, name.text.c_str());
  return *v;
}

void execute_push() {
  const Arguments a = read_arguments<argument_lists::push>();
  const Token& name = a.token(0);
  double value = a.number(1);
  Variable& array = array_of(name);
  if (array.count() == MAX_ELEMENTS) error(message::ARRAY_FULL, name.text.c_str());
  array.elements.push_back(value);
}

void execute_pop() {
  constexpr auto& names = builtin_names<TOKEN_POP>;
  const Token& name = read_arguments<argument_lists::pop>().token(0);
  Variable& array = array_of(name);
  if (array.count() == 0) error(message::ARRAY_EMPTY, name.text.c_str());
  double last = array.elements.back();
  array.elements.pop_back();
  store_number(names.result, last);
}

void execute_contains() {
  constexpr auto& names = builtin_names<TOKEN_CONTAINS>;
  const Arguments a = read_arguments<argument_lists::contains>();
  const Token& name = a.token(0);
  double value = a.number(1);
  Variable& array = array_of(name);
  bool found = false;
  for (double element : array.elements) {
    if (element == value) {  // NaN equals nothing; 0 equals -0
      found = true;
      break;
    }
  }
  store_number(names.result, found ? 1 : 0);
}

void execute_length() {
  constexpr auto& names = builtin_names<TOKEN_LENGTH>;
  const Token& name = read_arguments<argument_lists::length>().token(0);
  store_number(names.result, array_of(name).count());
}

}  // namespace

std::span<const StatementRow> array_statements() {
  static constexpr StatementRow rows[] = {
      builtin_row(builtin_names<TOKEN_PUSH>, execute_push),
      builtin_row(builtin_names<TOKEN_POP>, execute_pop),
      builtin_row(builtin_names<TOKEN_CONTAINS>, execute_contains),
      builtin_row(builtin_names<TOKEN_LENGTH>, execute_length),
  };
  return rows;
}

}  // namespace velmor
