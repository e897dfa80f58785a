// A record of the variable store, and the store itself.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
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

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};

// The store: a fixed table of records, only appended, never moved or
// removed, so a pointer to one stays valid until the store is emptied.
struct VariableStore {
  Variable records[MAX_VARIABLES];
  int count = 0;
  // Name to the indexes of its first and last records. Once a name has a
  // first record it keeps it.
  struct Records {
    int first;
    int last;
  };
  std::unordered_map<std::string, Records, NameHash, std::equal_to<>> by_name;
  // The built-ins store their results over and over under a few fixed
  // names; the records of the first names stored are remembered here, so
  // that storing a result again costs a few comparisons rather than a hash
  // lookup (at most KNOWN_RESULTS).
  struct KnownResult {
    std::string name;
    int index;
  };
  std::vector<KnownResult> known_results;
};

}  // namespace velmor
