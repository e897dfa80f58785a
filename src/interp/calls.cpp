// The expression functions: the only calls an expression can hold. The
// grammar (grammar.hpp) reads a call; this is the table it finds them in.
#include <cmath>
#include <cstdlib>

#include "interp.hpp"

namespace velmor {

namespace {

double call_str(double value) {
  Variable* result = store_result(CALL_STR_RESULT);
  result->string = format_number(value).text;
  result->is_string = 1;
  return 0;
}

// Compared in this order.
constexpr Function functions[] = {
    {"abs", [](double v) { return std::fabs(v); }, nullptr, "The number without its sign"},
    {"sqrt", [](double v) { return std::sqrt(v); }, nullptr, "The square root of the number"},
    {"sin", [](double v) { return std::sin(v); }, nullptr, "The sine of the number, in radians"},
    {"cos", [](double v) { return std::cos(v); }, nullptr, "The cosine of the number, in radians"},
    {"len", nullptr, [](const std::string& s) { return static_cast<double>(s.size()); },
     "The number of bytes of the string literal"},
    {"num", nullptr, [](const std::string& s) { return std::atof(s.c_str()); },
     "The number the string literal starts with (0 for none)"},
    {"str", call_str, nullptr, "0; the number's text, in %g form, goes to a variable", CALL_STR_RESULT},
};

}  // namespace

std::span<const Function> expression_functions() { return functions; }

const Function* find_function(std::string_view name) {
  for (const Function& f : functions)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace velmor
