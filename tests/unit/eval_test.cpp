#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "interp/interp.hpp"

using namespace velmor;

namespace {

// Evaluates one expression of a fresh interpreter, with x = 2 and two
// records named d (3, then 4) declared first.
double value_of(const std::string& expression) {
  reset_interpreter();
  run("var x = 2; var d = 3; var d = 4;");
  tokenize(expression.c_str());
  current_token = 0;
  double v = evaluate();
  EXPECT_EQ(peek().type, TOKEN_EOF) << expression;
  return v;
}

std::string failure_of(const std::string& expression) {
  try {
    value_of(expression);
  } catch (const ScriptError& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace

TEST(Eval, PrecedenceAndGrouping) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"1 + 2 * 3", 7},   {"(1 + 2) * 3", 9}, {"2 - 3 - 4", -5},   {"8 / 2 / 2", 2},
      {"2 * -3", -6},     {"- - 3", 3},       {"7 % 3", 1},        {"-7 % 3", -1},
      {"7.5 % 2", 1.5},   {"!0", 1},          {"!5", 0},           {"!!5", 1},
      {"-!0", -1},        {"!1 == 0", 1},     {"1 < 2 < 3", 1},    {"3 > 2 > 1", 0},
      {"1 == 1 == 1", 1}, {"2 == 2 == 2", 0}, {"0 || 2", 1},       {"2 && 3", 1},
      {"1 == 1 && 2 == 3", 0}, {"1 || 0 && 0", 1}, {"x * d", 6},   {"3 >= 3", 1},
      {"2 <= 1", 0},      {"x != 2", 0},      {"abs(0 - 2) + sqrt(16)", 6}, {"cos(0)", 1},
      {"len(\"a\\tb\")", 3}, {"num(\"2.5e3\")", 2500}, {"num(\"  42\")", 42}, {"num(\"12abc\")", 12},
      {"num(\"abc\")", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.text), c.value) << c.text;
}

TEST(Eval, NanIsTrueAndComparesUnequal) {
  EXPECT_TRUE(std::isnan(value_of("sqrt(0 - 1)")));
  EXPECT_EQ(value_of("sqrt(0 - 1) && 1"), 1);
  EXPECT_EQ(value_of("!sqrt(0 - 1)"), 0);
  EXPECT_EQ(value_of("sqrt(0 - 1) != sqrt(0 - 1)"), 1);
  EXPECT_EQ(value_of("sqrt(0 - 1) == sqrt(0 - 1)"), 0);
  EXPECT_EQ(value_of("(0 * -1) || 0"), 0);  // -0 is false
}

TEST(Eval, Errors) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"5 / 0", "Division by zero"},
      {"0 / 0", "Division by zero"},
      {"5 / -0", "Division by zero"},
      {"5 % (1 - 1)", "Modulo by zero"},
      {"1 || y", "Undefined variable: y"},
      {"1 +", "Expected expression (got '')"},
      {"1 + ;", "Expected expression (got ';')"},
      {"(1 + 2 ;", "Expected ')' (got ';')"},
      {"rand()", "Expected expression (got 'rand')"},
      {"1 + \"a\"", "Cannot use string in expression"},
      {"foo(1)", "Undefined function: foo"},
      {"abs(1, 2)", "Expected ')' (got ',')"},
      {"len(x)", "Expected string argument (got 'x')"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_of(c.text), c.message) << c.text;
}

TEST(Eval, FirstRecordOfANameAnswers) {
  EXPECT_EQ(value_of("d"), 3);
  EXPECT_EQ(var_count, 3);
}

TEST(Eval, StrLeavesItsTextInOneResultVariable) {
  EXPECT_EQ(value_of("str(1 / 3) + str(100000000)"), 0);
  Variable* v = find_variable("__tmp_str_result");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->string, "1e+08");
  EXPECT_EQ(v->is_string, 1);
  EXPECT_EQ(var_count, 4);
}

TEST(Eval, AVariableMayShareAFunctionsName) {
  reset_interpreter();
  run("var abs = 3;");
  tokenize("abs + abs(0 - 2)");
  current_token = 0;
  EXPECT_EQ(evaluate(), 5);
}

// An expression that cannot be prepared runs from the tokens with all its
// parts: trying to prepare each nested "(" again would fail the same way at
// every level, and made a 4000-deep expression take seconds.
TEST(Eval, UnpreparedExpressionPreparesNothingInside) {
  if constexpr (!prepared_forms) GTEST_SKIP() << "built without prepared forms";
  for (const std::string& tail : {std::string(300, ')'), std::string("")}) {
    reset_interpreter();
    tokenize((std::string(300, '(') + "1" + tail).c_str());
    current_token = 0;
    try {
      evaluate();
    } catch (const ScriptError&) {
      // the unclosed form stops with "Expected ')'"
    }
    const PreparedExpression* const* expressions = script.expression_at;
    ASSERT_TRUE(expressions[0]) << tail.size();
    EXPECT_FALSE(expressions[0]->eval);
    for (int k = 1; k < token_count; ++k)
      EXPECT_FALSE(expressions[k]) << "prepared at token " << k << ", tail " << tail.size();
  }
}

// A prepared loop evaluates its condition fewer times than the walker, so
// both agree only while evaluating has no effect but stores that, made
// again, change nothing (DEVELOPERS.md, Prepared forms). Every function of
// the table, a new one included, is run once and twice on the same
// argument: the store, the output and the value must not tell which.
TEST(Eval, EveryFunctionCanRunTwice) {
  auto after = [](const Function& f, int times) {
    reset_interpreter();
    run("var x = 2; var s = \"text\";");
    testing::internal::CaptureStdout();
    double value = 0;
    for (int k = 0; k < times; ++k) value = f.of_number ? f.of_number(2.5) : f.of_literal("12");
    std::fflush(stdout);
    char text[64];
    std::snprintf(text, sizeof text, "%a\n", value);
    std::string seen = testing::internal::GetCapturedStdout() + "value " + text;
    for (int k = 0; k < var_count; ++k) {
      const Variable& v = vars[k];
      std::snprintf(text, sizeof text, " %d%d %a [", v.is_string, v.is_array, v.number);
      seen += v.name;
      seen += text;
      seen += v.string;
      seen += "]";
      for (double e : v.elements) {
        std::snprintf(text, sizeof text, " %a", e);
        seen += text;
      }
      seen += "\n";
    }
    return seen + "print_newline " + std::to_string(print_newline);
  };
  ASSERT_FALSE(expression_functions().empty());
  for (const Function& f : expression_functions()) EXPECT_EQ(after(f, 1), after(f, 2)) << f.name;
  reset_interpreter();
}
