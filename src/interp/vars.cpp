// The variable store: a fixed table of records, looked up by first record.
#include <unordered_map>

#include "interp.hpp"

namespace velmor {

namespace {

using Records = VariableStore::Records;
using KnownResult = VariableStore::KnownResult;

auto& records_of = interpreter.store.by_name;
auto& known_results = interpreter.store.known_results;

}  // namespace

Variable* find_variable(std::string_view name) {
  auto it = records_of.find(name);
  return it == records_of.end() ? nullptr : &vars[it->second.first];
}

void check_variable_room() {
  if (var_count == MAX_VARIABLES) error(message::TOO_MANY_VARIABLES, MAX_VARIABLES);
}

Variable* create_variable(std::string_view name) {
  check_variable_room();
  Variable& v = vars[var_count];
  v = Variable();
  v.name = name.substr(0, static_cast<size_t>(edition_limits.max_name));
  auto [it, added] = records_of.try_emplace(v.name, Records{var_count, var_count});
  if (!added) {
    vars[it->second.last].next_same_name = var_count;
    it->second.last = var_count;
  }
  ++var_count;
  return &v;
}

namespace {

// The miss of store_result, kept out of line: the map lookup's temporaries
// would give the callers a stack canary to set and check on every hit, a
// few percent of a loop of built-ins.
[[gnu::noinline]] Variable* find_or_create_result(std::string_view name) {
  Variable* v = find_variable(name);
  if (!v) v = create_variable(name);
  if (prepared_forms && static_cast<int>(known_results.size()) < KNOWN_RESULTS && v->name == name)
    known_results.push_back({std::string(name), static_cast<int>(v - vars)});
  return v;
}

}  // namespace

Variable* store_result(std::string_view name) {
  if constexpr (prepared_forms)
    for (const KnownResult& known : known_results)
      if (known.name == name) return &vars[known.index];
  return find_or_create_result(name);
}

Variable* first_string_record(Variable* first) {
  Variable* v = first;
  while (v && !v->is_string) v = v->next_same_name >= 0 ? &vars[v->next_same_name] : nullptr;
  return v;
}

void store_string(std::string_view name, std::string_view text) {
  Variable* v = store_result(name);
  v->string.assign(text.substr(0, static_cast<size_t>(edition_limits.max_text)));
  v->set_kind(VAR_STRING);
}

void store_number(std::string_view name, double value) {
  Variable* v = store_result(name);
  v->number = value;
  v->set_kind(VAR_NUMBER);
}

Variable* variable_at(int index) {
  if constexpr (prepared_forms) return prepared_variable(index);
  return find_variable(tokens[index].text);
}

}  // namespace velmor
