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

double call_str() {
  double value = argument();
  Variable* result = store_result("__tmp_str_result");
  result->string = format_number(value).text;
  result->is_string = 1;
  return 0;
}

struct Function {
  const char* name;
  double (*call)();
};

// Compared in this order.
constexpr Function functions[] = {
    {"abs", [] { return std::fabs(argument()); }},
    {"sqrt", [] { return std::sqrt(argument()); }},
    {"sin", [] { return std::sin(argument()); }},
    {"cos", [] { return std::cos(argument()); }},
    {"len", [] { return static_cast<double>(literal_argument().size()); }},
    {"num", [] { return std::atof(literal_argument().c_str()); }},
    {"str", call_str},
};

}  // namespace

double parse_call(const std::string& name) {
  take();  // the "("
  for (const Function& f : functions)
    if (name == f.name) return f.call();
  error("Undefined function: %s", name.c_str());
}

}  // namespace velmor
