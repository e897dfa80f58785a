// The expression functions: the only calls an expression can hold. The
// grammar (grammar.hpp) reads a call; this is the table it finds them in.
#include <cmath>
#include <cstdlib>

#include "interp.hpp"

namespace velmor {

namespace {

double call_str(double value) {
  Variable* result = store_result("__tmp_str_result");
  result->string = format_number(value).text;
  result->is_string = 1;
  return 0;
}

// Compared in this order.
constexpr Function functions[] = {
    {"abs", [](double v) { return std::fabs(v); }, nullptr},
    {"sqrt", [](double v) { return std::sqrt(v); }, nullptr},
    {"sin", [](double v) { return std::sin(v); }, nullptr},
    {"cos", [](double v) { return std::cos(v); }, nullptr},
    {"len", nullptr, [](const std::string& s) { return static_cast<double>(s.size()); }},
    {"num", nullptr, [](const std::string& s) { return std::atof(s.c_str()); }},
    {"str", call_str, nullptr},
};

}  // namespace

std::span<const Function> expression_functions() { return functions; }

const Function* find_function(std::string_view name) {
  for (const Function& f : functions)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace velmor
