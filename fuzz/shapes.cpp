#include "shapes.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace shapes {

unsigned Choices::next_byte() {
  if (at_ < size_) return data_[at_++];
  // splitmix64: cheap, and every seed gives a sequence of its own
  state_ += 0x9e3779b97f4a7c15ULL;
  uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return static_cast<unsigned>((z ^ (z >> 31)) & 0xff);
}

unsigned Choices::below(unsigned n) {
  if (n <= 1) return 0;
  unsigned v = next_byte();
  if (n > 256) v = v << 8 | next_byte();
  return v % n;
}

namespace {

// The walker takes a step for each statement it runs and each pass of a
// loop, and the fuzzing build stops a run after fuzz::STEP_BUDGET (5000)
// of them; a run stopped so shows nothing. A script is planned to take at
// most 3500, by a count that seldom undercounts.
constexpr long SCRIPT_STEPS = 3500;
constexpr long FRAGMENT_STEPS = 600;  // the script around it takes steps too
constexpr int MAX_DEPTH = 4;          // blocks a new statement may nest in
constexpr int MAX_CHAIN_DEPTH = 7;    // an else-if chain may go deeper
constexpr int MAX_STATEMENTS = 40;    // keeps a script far below the token limit

// The number variables statements assign; the loop counters are others,
// which only their own loop writes, so that every loop ends.
const char* const NUMBERS[] = {"a", "b", "c", "k", "m", "n", "x", "y", "t", "z"};
const char* const CONSTANTS[] = {"0",   "1",   "2",  "3",  "4",  "7",   "10",      "100",     "-1",   "-3",
                                 "2.5", "0.5", ".5", "5.", "-0", "0.1", "1000000", "3.14159", "-2.5", "1.50"};
const char* const SMALL[] = {"0", "1", "2", "3", "4", "5", "6", "2.5", "-1", "0.5"};
const char* const WHOLE[] = {"2", "3", "4", "5", "7", "9", "10", "2", "3", "7"};
const char* const COMPARISONS[] = {"==", "!=", "<", ">", "<=", ">="};
const char* const ARITHMETIC[] = {"+", "-", "*", "/", "%", "+", "-", "*"};
const char* const FUNCTIONS[] = {"abs", "sqrt", "sin", "cos"};
const char* const TEXTS[] = {"\"text\"", "\"7\"", "\"\"", "\"2.5e3\"", "\"  42\"", "\"nel\"", "\"a b\"", "\"-0\""};
const unsigned PASSES[] = {0, 1, 2, 3, 4, 5, 7, 8, 10, 12, 16, 25, 30, 50, 64, 100, 200, 3};
// What a fault inside an expression looks like: each stops the run with an
// error line of its own.
const char* const FAULTS[] = {"nosuch",  "\"q\"",   "nofn(1)",  "len(s)", "rand()",
                              "(1 / 0)", "(x % 0)", "(a / -0)", "upper",  "num(a)"};
const char* const FAULTY_STATEMENTS[] = {"upper(a);",   "length(s);",  "pop(a);",  "push(w, 1);", "print(-1);",
                                         "nosuch = 1;", "print((a));", "else { }", "x = ;",       "lower(k);"};

class Writer {
 public:
  Writer(Choices& choices, long steps) : c_(choices), steps_(steps) {
    compact_ = c_.one_in(6);
    // Most scripts hold no fault, so that they run to their end; the others
    // hide one in about every error_odds_ leaves, often in a branch or a
    // pass that is only sometimes taken.
    error_odds_ = c_.one_in(3) ? 20 + c_.below(60) : 0;
  }

  std::string write() {
    long budget = steps_;
    std::string body = statements(0, budget, 6 + c_.below(6));
    return declarations() + body;
  }

 private:
  Choices& c_;
  long steps_;
  bool compact_ = false;
  unsigned error_odds_ = 0;
  int statements_ = 0;
  int loops_around_ = 0;
  int counters_ = 0;
  std::vector<std::string> declared_;  // the counters the declarations must give
  std::vector<std::string> readable_;  // counters that exist once the loops ran

  bool fault() { return error_odds_ != 0 && c_.one_in(error_odds_); }

  std::string line(int depth, const std::string& text) {
    if (compact_) return text + (c_.one_in(4) ? "\n" : " ");
    return std::string(static_cast<size_t>(depth) * 2, ' ') + text + "\n";
  }

  std::string declarations() {
    std::string out;
    for (const char* name : NUMBERS) out += line(0, std::string("var ") + name + " = " + c_.pick(CONSTANTS) + ";");
    out += line(0, "var s = \"text\";");
    out += line(0, std::string("var w = ") + c_.pick(TEXTS) + ";");
    for (const std::string& name : declared_) out += line(0, "var " + name + " = 0;");
    return out;
  }

  std::string counter(bool declare) {
    std::string name = "p" + std::to_string(counters_++);
    if (declare) declared_.push_back(name);
    readable_.push_back(name);
    return name;
  }

  const char* assignable() { return c_.pick(NUMBERS); }

  std::string variable() {
    if (!readable_.empty() && c_.one_in(3)) return readable_[c_.below(static_cast<unsigned>(readable_.size()))];
    if (c_.one_in(12)) return c_.one_in(2) ? "s" : "w";  // a string reads as its number
    return assignable();
  }

  std::string operand() {
    if (fault()) return c_.pick(FAULTS);
    return c_.one_in(4) ? c_.pick(CONSTANTS) : variable();
  }

  std::string negated(const std::string& e) { return (e[0] == '-' ? "- " : "-") + e; }

  std::string expression(int depth) {
    if (depth >= 3 || c_.one_in(3)) return operand();
    switch (c_.below(8)) {
      case 0:
        return negated(expression(depth + 1));
      case 1:
        return "!" + expression(depth + 1);
      case 2:
        return "(" + expression(depth + 1) + ")";
      case 3:
        return call(depth + 1);
      default: {
        const char* op = c_.pick(ARITHMETIC);
        std::string left = expression(depth + 1);
        // Mostly a divisor that is never 0, so that most runs go on; now and
        // then one that may become 0 on some pass.
        std::string right;
        if (op[0] == '/' || op[0] == '%')
          right = c_.one_in(6) ? "(" + expression(depth + 1) + ")" : divisor(op[0] == '%');
        else
          right = expression(depth + 1);
        return left + " " + op + " " + right;
      }
    }
  }

  std::string divisor(bool remainder) {
    std::string d = remainder ? c_.pick(WHOLE) : c_.pick(CONSTANTS);
    return d == "0" ? "3" : d == "-0" ? "-2" : d;
  }

  std::string call(int depth) {
    switch (c_.below(6)) {
      case 0:
        return std::string("len(") + c_.pick(TEXTS) + ")";
      case 1:
        return std::string("num(") + c_.pick(TEXTS) + ")";
      case 2:
        return "str(" + expression(depth) + ")";
      default:
        return std::string(c_.pick(FUNCTIONS)) + "(" + expression(depth) + ")";
    }
  }

  // An expression of no parentheses, for the update clause of a for loop,
  // which ends at its first ")".
  std::string flat_expression() {
    std::string e = variable();
    for (unsigned k = c_.below(3); k > 0; --k) e += std::string(" ") + c_.pick(ARITHMETIC) + " " + c_.pick(WHOLE);
    return e;
  }

  std::string comparison() { return std::string(" ") + c_.pick(COMPARISONS) + " "; }

  std::string condition(int depth) {
    switch (c_.below(depth < 2 ? 11 : 6)) {
      case 0:
      case 1:
        return variable() + comparison() + c_.pick(CONSTANTS);
      case 2:
        return std::string(c_.pick(SMALL)) + comparison() + operand();
      case 3:
        return variable() + " % " + c_.pick(WHOLE) + comparison() + c_.pick(SMALL);
      case 4:
        return call(2) + comparison() + (c_.one_in(2) ? call(2) : std::string(c_.pick(CONSTANTS)));
      case 5:
        return c_.one_in(3) ? "!" + operand() : operand();
      case 6:
        return condition(depth + 1) + " && " + condition(depth + 1);
      case 7:
        return condition(depth + 1) + " || " + condition(depth + 1);
      case 8:
        return "!(" + operand() + " == " + operand() + ") || " + condition(depth + 1);
      case 9:
        return "(" + condition(depth + 1) + ")" + (c_.one_in(2) ? " && " : " || ") + "(" + condition(depth + 1) + ")";
      default:
        return expression(1) + comparison() + expression(1);
    }
  }

  std::string statements(int depth, long& budget, unsigned most) {
    std::string out;
    for (unsigned k = 1 + c_.below(most); k > 0 && budget > 0 && statements_ < MAX_STATEMENTS; --k)
      out += statement(depth, budget);
    return out;
  }

  std::string statement(int depth, long& budget) {
    ++statements_;
    bool nest = depth < MAX_DEPTH && budget > 12;
    switch (c_.below(nest ? 16 : 5)) {
      case 0:
      case 1:
      case 2:
        return assignment(depth, budget);
      case 3:
        return printing(depth, budget);
      case 4:
        return other(depth, budget);
      case 5:
      case 6:
      case 7:
      case 8:
        return if_chain(depth, budget);
      case 9:
      case 10:
      case 11:
        return while_loop(depth, budget);
      case 12:
      case 13:
        return for_loop(depth, budget);
      case 14:
        return halving(depth, budget);
      default:
        return escape(depth, budget);
    }
  }

  std::string assignment(int depth, long& budget) {
    --budget;
    return line(depth, std::string(assignable()) + " = " + expression(0) + ";");
  }

  std::string printing(int depth, long& budget) {
    --budget;
    std::string args;
    for (unsigned k = c_.below(4); k > 0; --k) {
      if (!args.empty()) args += ", ";
      switch (c_.below(5)) {
        case 0:
          args += c_.pick(TEXTS);
          break;
        case 1: {
          // print(-1) is an error: a number argument is a literal alone
          const char* number = c_.pick(SMALL);
          args += number[0] == '-' ? "1.50" : number;
          break;
        }
        case 2:
          args += variable();
          break;
        default:
          // the arithmetic form, a variable first
          args += variable() + " " + c_.pick(ARITHMETIC) + " " + expression(1);
      }
    }
    return line(depth, "print(" + args + ");");
  }

  // The statements that are neither blocks nor plain assignments.
  std::string other(int depth, long& budget) {
    budget -= 2;
    if (fault()) return line(depth, c_.pick(FAULTY_STATEMENTS));
    switch (c_.below(6)) {
      case 0:
        return line(depth, std::string(assignable()) + " = " + c_.pick(TEXTS) + ";");
      case 1:
        return line(depth, "w = " + expression(1) + ";");
      case 2:
        return line(depth, std::string(assignable()) + " = str(" + expression(1) + ");") +
               line(depth, "print(__tmp_str_result);");
      case 3:
        return line(depth, "upper(s);") + line(depth, "print(__upper_result, s);");
      case 4:
        // A declaration again: a new record that no lookup finds. Inside a
        // loop it adds one a pass, so it is kept out of long loops.
        if (loops_around_ == 0) return line(depth, std::string("var ") + assignable() + " = " + expression(1) + ";");
        return line(depth, "str(" + expression(1) + ");");
      default:
        budget -= 2;
        return line(depth, "split(\"1,2,3\", \",\");") + line(depth, "push(__split_result, " + expression(1) + ");") +
               line(depth, "length(__split_result);") + line(depth, "print(__length_result);");
    }
  }

  // if/else chains, often on a value computed just before, as a dispatch
  // on k % 7 is written.
  std::string if_chain(int depth, long& budget) {
    std::string out, subject;
    if (c_.one_in(2)) {
      subject = assignable();
      std::string value = c_.one_in(2) ? variable() + " % " + c_.pick(WHOLE) : expression(1);
      out += line(depth, subject + " = " + value + ";");
      --budget;
    }
    return out + chain(depth, budget, subject, 1 + c_.below(5));
  }

  std::string chain(int depth, long& budget, const std::string& subject, unsigned links) {
    --budget;
    std::string test = subject.empty() || c_.one_in(4) ? condition(0) : subject + comparison() + c_.pick(SMALL);
    std::string out = line(depth, "if (" + test + ") {");
    // Only one branch runs: the chain costs what its dearer branch does.
    long then_left = budget;
    out += statements(depth + 1, then_left, 3);
    long else_left = budget;
    if (links > 1 && depth + 1 < MAX_CHAIN_DEPTH) {
      out += line(depth, "} else {") + chain(depth + 1, else_left, subject, links - 1);
    } else if (!c_.one_in(3)) {
      out += line(depth, "} else {") + statements(depth + 1, else_left, 3);
    }
    budget = std::min(then_left, else_left);
    return out + line(depth, "}");
  }

  // How many passes a loop may make whose body takes body_steps, and what
  // the loop then costs.
  static unsigned fitting(unsigned wanted, long budget, long body_steps) {
    long most = (budget - 2) / (body_steps + 2);
    return static_cast<unsigned>(std::max(0L, std::min(static_cast<long>(wanted), most)));
  }

  // A loop's body, and the loop's cost taken from the budget: two steps
  // for the loop, `each` a pass besides the body's.
  std::string body(int depth, long& budget, unsigned passes, long each) {
    ++loops_around_;
    long share = passes == 0 ? budget : std::max(1L, (budget - 2) / static_cast<long>(passes) - each);
    long left = share;
    std::string out = statements(depth, left, 4);
    --loops_around_;
    budget -= 2 + static_cast<long>(passes) * (share - left + each);
    return out;
  }

  // A counted while loop: up, down or by a fraction, now and then joined
  // with another condition that may end it sooner.
  std::string while_loop(int depth, long& budget) {
    unsigned passes = fitting(c_.pick(PASSES), budget, 1);
    std::string p = counter(true), start, test, step;
    switch (c_.below(3)) {
      case 0:
        start = "0", test = p + " < " + std::to_string(passes), step = p + " = " + p + " + 1;";
        break;
      case 1:
        start = std::to_string(passes), test = p + " > 0", step = p + " = " + p + " - 1;";
        break;
      default:
        start = "0", test = p + " < " + std::to_string(passes) + " * 0.25", step = p + " = " + p + " + 0.25;";
    }
    // in parentheses, so that an || inside cannot outlast the counter
    if (c_.one_in(3)) test = c_.one_in(2) ? test + " && (" + condition(1) + ")" : "(" + condition(1) + ") && " + test;
    std::string out = line(depth, p + " = " + start + ";");
    --budget;
    bool step_first = c_.one_in(3);
    std::string inside = body(depth + 1, budget, passes, 2);
    out += line(depth, "while (" + test + ") {");
    if (step_first) out += line(depth + 1, step);
    out += inside;
    if (!step_first) out += line(depth + 1, step);
    return out + line(depth, "}");
  }

  std::string for_loop(int depth, long& budget) {
    unsigned passes = fitting(c_.pick(PASSES), budget, 3);
    // A declaration as initialiser makes a counter of its own; met again in
    // a later pass of a loop around, it finds the first record, already at
    // its end, and the body does not run.
    bool declares = c_.one_in(4);
    std::string p = counter(!declares), out, init;
    bool down = false;
    switch (declares ? 0 : c_.below(3)) {
      case 0:
        init = (declares ? "var " : "") + p + " = 0";
        break;
      case 1:
        // no initialiser: the counter is set just before
        out += line(depth, p + " = 0;");
        --budget;
        break;
      default:
        init = p + " = " + std::to_string(passes);
        down = true;
    }
    std::string test = down ? p + " > 0" : p + " < " + std::to_string(passes);
    if (c_.one_in(4)) test += " && (" + condition(1) + ")";
    std::string update = p + " = " + p + (down ? " - 1" : " + 1");
    // More than one assignment in the update clause, each ended by the next.
    if (c_.one_in(3)) {
      std::string more = std::string(assignable()) + " = " + flat_expression();
      update = c_.one_in(2) ? update + " " + more : more + " " + update;
    }
    if (fault()) update += c_.one_in(2) ? " = (1)" : " var q = 1";
    std::string inside = body(depth + 1, budget, passes, 3);
    if (declares) readable_.erase(std::find(readable_.begin(), readable_.end(), p));  // gone if the loop never came
    return out + line(depth, "for (" + init + "; " + test + "; " + update + ") {") + inside + line(depth, "}");
  }

  // A while loop whose body is an if/else on a value that changes every
  // pass and decides the loop's length: the Collatz steps from a start
  // whose count is worked out here.
  std::string halving(int depth, long& budget) {
    unsigned start = 1 + c_.below(30);
    unsigned passes = 0;
    for (unsigned long v = start; v != 1; v = v % 2 == 0 ? v / 2 : 3 * v + 1) ++passes;
    if (fitting(passes, budget, 4) < passes) return assignment(depth, budget);
    std::string q = counter(true), h = counter(true);
    long extra = std::max(0L, (budget - 2) / static_cast<long>(passes + 1) - 6);
    ++loops_around_;
    long even_left = extra / 2, odd_left = extra / 2;
    std::string even = extra > 1 && c_.one_in(2) ? statements(depth + 2, even_left, 2) : "";
    std::string odd = extra > 1 && c_.one_in(2) ? statements(depth + 2, odd_left, 2) : "";
    --loops_around_;
    long used = std::max(extra / 2 - even_left, extra / 2 - odd_left);
    budget -= 4 + static_cast<long>(passes) * (used + 6);
    return line(depth, q + " = " + std::to_string(start) + ";") + line(depth, h + " = 0;") +
           line(depth, "while (" + q + " != 1) {") + line(depth + 1, "if (" + q + " % 2 == 0) {") +
           line(depth + 2, q + " = " + q + " / 2;") + even + line(depth + 1, "} else {") +
           line(depth + 2, q + " = 3 * " + q + " + 1;") + odd + line(depth + 1, "}") +
           line(depth + 1, h + " = " + h + " + 1;") + line(depth, "}");
  }

  // A loop on doubles ended by && of a float comparison and a counter: the
  // escape time of one point.
  std::string escape(int depth, long& budget) {
    unsigned passes = fitting(5 + c_.below(40), budget, 4);
    std::string e = counter(true), f = counter(true), g = counter(true), p = counter(true);
    const char* cx = c_.pick(SMALL);
    const char* cy = c_.pick(SMALL);
    budget -= 5 + static_cast<long>(passes) * 6;
    std::string scale = c_.one_in(2) ? " * 0.25" : "";
    return line(depth, e + " = 0;") + line(depth, f + " = 0;") + line(depth, p + " = 0;") +
           line(depth, "while (" + e + " * " + e + " + " + f + " * " + f + " <= 4 && " + p + " < " +
                           std::to_string(passes) + ") {") +
           line(depth + 1, g + " = " + e + " * " + e + " - " + f + " * " + f + " + " + cx + scale + ";") +
           line(depth + 1, f + " = 2 * " + e + " * " + f + " + " + cy + scale + ";") +
           line(depth + 1, e + " = " + g + ";") + line(depth + 1, p + " = " + p + " + 1;") + line(depth, "}");
  }
};

}  // namespace

std::string script(Choices& choices) { return Writer(choices, SCRIPT_STEPS).write(); }

std::string fragment(Choices& choices) { return "\n" + Writer(choices, FRAGMENT_STEPS).write(); }

}  // namespace shapes
