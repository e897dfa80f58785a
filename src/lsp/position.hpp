// A position as the client sends it: {"line": L, "character": C}, both
// integers. A number beyond any text stands at its end, as every position
// past a line or the last line does; one that is no integer (1.5, 1e300,
// "1") is refused, since no client's position is one.
#pragma once

#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "lsp/document.hpp"

namespace velmor::lsp {

// Params of the right shape that still make no sense: answered as
// InvalidParams, like a member of the wrong type.
struct InvalidParams : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline long coordinate(const nlohmann::json& value, const char* name) {
  if (value.is_number_unsigned() && value.get<unsigned long long>() > std::numeric_limits<long>::max())
    return std::numeric_limits<long>::max();
  if (!value.is_number_integer()) throw InvalidParams(std::string("a position's ") + name + " is an integer");
  return value.get<long>();
}

inline Position position_of(const nlohmann::json& p) {
  return {coordinate(p.at("line"), "line"), coordinate(p.at("character"), "character")};
}

inline nlohmann::json as_json(Position p) { return {{"line", p.line}, {"character", p.character}}; }

}  // namespace velmor::lsp
