// The language's grammar, written once: recursive descent over the token
// array for expressions (one precedence level of operators.hpp after the
// other, then the prefix operators, the primary expressions and the calls)
// and for the statement headers (below). Three readers walk it, each with
// its own actions: the token walker computes as it reads (walker.hpp), the
// prepared forms build nodes (prepared/expressions.cpp) and velmor-lint
// checks the script without running it (lint/walk.cpp). So an operator
// added to operators.hpp, or a statement's header changed here, is read
// alike by all three.
//
// A reader R of expressions has a cursor over the tokens and one action for
// each construct:
//
//   using Value;                       what an expression gives the reader
//   const Token& peek(); void take(); int position();
//   void expect(TokenType, const char* message);  take it, or fail as consume does
//   Value number(const Token&);        a number literal, taken
//   Value variable(const Token&);      a name read, taken (not a call)
//   Value prefix(Op, Value);           a prefix operator and its operand
//   void operator_taken(Op, int token);   a binary operator just taken
//   Value binary(Op, Value, Value, int token);   after both operands, the left read first
//   Value group();                     the expression inside "(", the "(" taken
//   Value call(const Function&, Value argument, int name);    after its ")"
//   Value literal_call(const Function&, const Token& literal);   after its ")"
//   void expression_ended();           after each whole expression
//   auto nest();                       held over each "(", call and prefix operator
//   [[noreturn]] void fail(int token, const char* message[, const char* text]);
//   [[noreturn]] void fail_got(const char* message);   the consume-error at the cursor
//   [[noreturn]] void missing_value(const char* message);   no expression starts at the cursor
//
// The walker fails with the current line, velmor-lint at the token it is
// given; the prepared forms give up, and the walker reads such an
// expression from its tokens, failing there.
#pragma once

#include "interp/internal.hpp"
#include "interp/messages.hpp"

namespace velmor::grammar {

template <Level level, class R>
auto level_value(R& r);

template <class R>
auto expression(R& r);

// The operators of one level, continuing from a left operand already read.
template <Level level, class R, class Value>
Value level_rest(R& r, Value left) {
  for (;;) {
    Op op = binary_at<level>(r.peek().type);
    if (op == Op::NONE) return left;
    int at = r.position();
    r.take();
    r.operator_taken(op, at);
    Value right = level_value<below(level)>(r);
    left = r.binary(op, left, right, at);
  }
}

template <class R>
auto call(R& r, const Token& name) {
  [[maybe_unused]] auto nested = r.nest();
  int name_at = r.position() - 1;
  r.take();  // the "("
  const Function* f = find_function(name.text);
  if (!f) r.fail(name_at, message::UNDEFINED_FUNCTION, name.text.c_str());
  if (f->of_literal) {
    const Token& literal = r.peek();
    if (literal.type != TOKEN_STRING) r.fail_got(message::CALL_STRING);
    r.take();
    r.expect(TOKEN_RPAREN, message::EXPECTED_RPAREN);
    return r.literal_call(*f, literal);
  }
  auto argument = expression(r);
  r.expect(TOKEN_RPAREN, message::EXPECTED_RPAREN);
  return r.call(*f, argument, name_at);
}

template <class R>
auto primary(R& r) -> decltype(r.number(r.peek())) {
  const Token& t = r.peek();
  switch (t.type) {
    case TOKEN_NUMBER:
      r.take();
      return r.number(t);
    case TOKEN_IDENTIFIER:
      r.take();
      // A name followed by "(" is a call, whatever variables exist.
      if constexpr (edition.calls)
        if (r.peek().type == TOKEN_LPAREN) return call(r, t);
      return r.variable(t);
    case TOKEN_STRING:
      r.take();
      r.fail(r.position() - 1, message::STRING_IN_EXPRESSION);
    case TOKEN_LPAREN: {
      [[maybe_unused]] auto nested = r.nest();
      r.take();
      auto value = r.group();
      r.expect(TOKEN_RPAREN, message::EXPECTED_RPAREN);
      return value;
    }
    default:
      r.missing_value(message::EXPECTED_EXPRESSION);
  }
}

template <class R>
auto unary(R& r) -> decltype(primary(r)) {
  Op op = prefix_at(r.peek().type);
  if (op == Op::NONE) return primary(r);
  [[maybe_unused]] auto nested = r.nest();
  r.take();
  auto operand = unary(r);
  return r.prefix(op, operand);
}

template <Level level, class R>
auto level_value(R& r) {
  if constexpr (level == Level::UNARY)
    return unary(r);
  else
    return level_rest<level>(r, level_value<below(level)>(r));
}

// The whole expression at the cursor.
template <class R>
auto expression(R& r) {
  auto value = level_value<Level::LOGIC_OR>(r);
  r.expression_ended();
  return value;
}

// An operand of the level's operators: the expression of the level below.
template <class R>
auto operand_of(R& r, Level level) {
  switch (level) {
    case Level::LOGIC_OR: return level_value<Level::LOGIC_AND>(r);
    case Level::LOGIC_AND: return level_value<Level::COMPARISON>(r);
    case Level::COMPARISON: return level_value<Level::TERM>(r);
    case Level::TERM: return level_value<Level::FACTOR>(r);
    default: return level_value<Level::UNARY>(r);
  }
}

// The operators from the level on, and those of every looser level, taken
// after a value already read (print's arithmetic argument).
template <class R, class Value>
Value continue_from(R& r, Level level, Value value) {
  switch (level) {
    case Level::UNARY:
    case Level::FACTOR: value = level_rest<Level::FACTOR>(r, value); [[fallthrough]];
    case Level::TERM: value = level_rest<Level::TERM>(r, value); [[fallthrough]];
    case Level::COMPARISON: value = level_rest<Level::COMPARISON>(r, value); [[fallthrough]];
    case Level::LOGIC_AND: value = level_rest<Level::LOGIC_AND>(r, value); [[fallthrough]];
    case Level::LOGIC_OR: value = level_rest<Level::LOGIC_OR>(r, value);
  }
  return value;
}

// Whether print reads a variable followed by this token as its arithmetic
// argument: the operators of the sums and products.
inline bool is_arithmetic(TokenType type) {
  Op op = binary_of_token[type];
  return op != Op::NONE && level_of(op) >= Level::TERM;
}

// ---- statement headers ------------------------------------------------------
//
// The statements that the walker and velmor-lint both read from their
// tokens, each through its own actions besides those of expressions:
//
//   Value value();                     a whole expression, as a statement takes it
//   [[noreturn]] void missing_name(const char* message);   no name where one is wanted
//   var:         void declaring(); void declare(int name, const Token* literal, Value);
//   assignment:  auto target(int name); void assign(target, const Token* literal, Value);
//                void assignment_end();
//   print:       void print_literal(const Token&, bool first); void print_variable(const Token&, bool first);
//                void print_value(Value, bool first); [[noreturn]] void unexpected_in_print(const Token&);
//                Value arithmetic_left(const Token& name); Value unchecked(Op, Value, Value, int token);
//
// A literal is null where the value is a number's.

// if's header, "(" condition ")" "{", the cursor then on its first block.
template <class R>
auto if_header(R& r) {
  r.expect(TOKEN_LPAREN, message::IF_LPAREN);
  auto condition = r.value();
  r.expect(TOKEN_RPAREN, message::CONDITION_RPAREN);
  r.expect(TOKEN_LBRACE, message::IF_LBRACE);
  return condition;
}

// After an if's first block: whether "else" and its "{" follow.
template <class R>
bool else_header(R& r) {
  if (r.peek().type != TOKEN_ELSE) return false;
  r.take();
  r.expect(TOKEN_LBRACE, message::ELSE_LBRACE);
  return true;
}

// while's header, "(" condition ")", up to its "{", which is not taken:
// the condition's first token.
template <class R>
int while_header(R& r) {
  r.expect(TOKEN_LPAREN, message::WHILE_LPAREN);
  int condition = r.position();
  r.value();
  r.expect(TOKEN_RPAREN, message::CONDITION_RPAREN);
  if (r.peek().type != TOKEN_LBRACE) r.fail_got(message::WHILE_LBRACE);
  return condition;
}

// var NAME = value ;  the cursor after "var". The record is appended once
// the value is known.
template <class R>
void var_statement(R& r) {
  int name = r.position();
  if (r.peek().type != TOKEN_IDENTIFIER) r.missing_name(message::VAR_NAME);
  r.take();
  r.expect(TOKEN_ASSIGN, message::VAR_ASSIGN);
  r.declaring();
  const Token& first = r.peek();
  if (first.type == TOKEN_STRING) {
    r.take();
    r.declare(name, &first, decltype(r.value()){});
  } else {
    r.declare(name, nullptr, r.value());
  }
  r.expect(TOKEN_SEMICOLON, message::VAR_SEMICOLON);
}

// NAME = value ;  the cursor on the "=". The target is looked for once the
// "=" is taken; a for loop's update clause has no ";" (assignment_end).
template <class R>
void assignment(R& r, int name) {
  r.take();
  auto target = r.target(name);
  const Token& first = r.peek();
  if (edition.string_assignment && first.type == TOKEN_STRING) {
    r.take();
    r.assign(target, &first, decltype(r.value()){});
  } else {
    r.assign(target, nullptr, r.value());
  }
  r.assignment_end();
}

// print's arithmetic argument: a variable, the operator after it, and the
// rest read as an expression continuing from their value. That first
// operator is applied without a check of its right operand (`unchecked`).
template <class R>
auto print_arithmetic(R& r) {
  const Token& name = r.peek();
  r.take();
  auto left = r.arithmetic_left(name);
  Op op = binary_of_token[r.peek().type];
  int at = r.position();
  r.take();
  Level level = level_of(op);
  auto right = operand_of(r, level);
  return continue_from(r, level, r.unchecked(op, left, right, at));
}

// print ( arguments ) , the cursor after "print": string and number
// literals as written, variables by their kind, and in the editions that
// have it the arithmetic argument, which starts with a variable.
template <class R>
void print_arguments(R& r) {
  r.expect(TOKEN_LPAREN, message::PRINT_LPAREN);
  if (r.peek().type == TOKEN_RPAREN) return r.take();
  for (bool first = true;; first = false) {
    if (!first) r.expect(TOKEN_COMMA, message::PRINT_COMMA);
    const Token& t = r.peek();
    if (t.type == TOKEN_STRING || t.type == TOKEN_NUMBER) {
      r.take();
      r.print_literal(t, first);
    } else if (edition.arithmetic_print && t.type == TOKEN_IDENTIFIER &&
               is_arithmetic(tokens[r.position() + 1].type)) {
      r.print_value(print_arithmetic(r), first);
    } else if (t.type == TOKEN_IDENTIFIER) {
      r.take();
      r.print_variable(t, first);
    } else {
      r.unexpected_in_print(t);
    }
    if (r.peek().type == TOKEN_RPAREN) return r.take();
  }
}

// A reader's `nest()` when it needs no guard.
struct NoGuard {};

}  // namespace velmor::grammar

namespace velmor {

// The index just after the "}" matching the "{" at `brace`, -1 when it is
// never closed: the lexer's answer, or, in the token walker, counted brace
// by brace.
inline int matching_end(int brace) {
  if constexpr (prepared_forms) return tokens[brace].block_end;
  int depth = 0;
  for (int k = brace; k < token_count; ++k) {
    if (tokens[k].type == TOKEN_LBRACE) ++depth;
    if (tokens[k].type == TOKEN_RBRACE && --depth == 0) return k + 1;
  }
  return -1;
}

// The same; for a block that is never closed, the end-of-input token's index.
inline int block_end(int brace) {
  int end = matching_end(brace);
  return end >= 0 ? end : token_count - 1;
}

// The current line as taking the token leaves it (take() in cursor.hpp).
inline void take_line_of(int token) {
  if (tokens[token].line >= 1) current_line = tokens[token].line;
}

// A for loop's clauses, found from its tokens alone, as all three readers
// find them: the init clause (only a var or an assignment; anything else
// leaves it empty) to the first ";", the condition to the next ";", the
// update clause to the next ")", then the body's "{". A clause may hold a
// "}" or "{": the scans look for nothing else. `fault` is the first token
// the header lacks (-1 when it is whole), `message` what the run stops
// with there, and `taken` the token whose line is the current line then
// (-1: the line of whatever came before the keyword).
struct ForShape : ForHeader {
  int fault = -1;
  int taken = -1;
  const char* message = nullptr;
};

inline ForShape for_shape(int keyword) {
  ForShape h;
  auto scan = [](int k, TokenType type) {
    while (tokens[k].type != type && tokens[k].type != TOKEN_EOF) ++k;
    return k;
  };
  auto lacks = [&h](int fault, int taken, const char* message) {
    h.fault = fault;
    h.taken = taken;
    h.message = message;
    return h;
  };
  int open = keyword + 1;
  if (tokens[open].type != TOKEN_LPAREN) return lacks(open, -1, message::FOR_LPAREN);
  h.init = open + 1;
  const Token& first = tokens[h.init];
  bool init = first.type == TOKEN_VAR || (first.type == TOKEN_IDENTIFIER && tokens[h.init + 1].type == TOKEN_ASSIGN);
  h.init_end = init ? scan(h.init, TOKEN_SEMICOLON) : h.init;
  if (tokens[h.init_end].type != TOKEN_SEMICOLON) return lacks(h.init_end, open, message::FOR_SEMICOLON);
  h.condition = h.init_end + 1;
  h.condition_end = scan(h.condition, TOKEN_SEMICOLON);
  if (tokens[h.condition_end].type != TOKEN_SEMICOLON) return lacks(h.condition_end, h.init_end, message::FOR_SEMICOLON);
  h.update = h.condition_end + 1;
  h.update_end = scan(h.update, TOKEN_RPAREN);
  if (tokens[h.update_end].type != TOKEN_RPAREN) return lacks(h.update_end, h.condition_end, message::EXPECTED_RPAREN);
  int brace = h.update_end + 1;
  if (tokens[brace].type != TOKEN_LBRACE) return lacks(brace, h.update_end, message::EXPECTED_LBRACE);
  h.body = brace + 1;
  h.end = block_end(brace);
  return h;
}

}  // namespace velmor
