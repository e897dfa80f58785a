// The expression functions: the only calls an expression can hold.
#include <cmath>
#include <cstdlib>

#include "interp.hpp"

namespace velmor {

namespace {

double argument() {
  double value = parse_logic_or();
  consume(TOKEN_RPAREN, "Expected ')'");
  return value;
}

// len and num take exactly one string literal, never a variable.
const std::string& literal_argument() {
  const Token& t = peek();
  if (t.type != TOKEN_STRING) error_got("Expected string argument", t);
  take();
  consume(TOKEN_RPAREN, "Expected ')'");
  return t.text;
}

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

double parse_call(const std::string& name) {
  take();  // the "("
  const Function* f = find_function(name);
  if (!f) error("Undefined function: %s", name.c_str());
  return f->of_number ? f->of_number(argument()) : f->of_literal(literal_argument());
}

}  // namespace velmor
