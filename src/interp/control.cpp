// if/else, while and for. A block runs by dispatching its statements from
// the token array; a block that must not run is jumped over; a loop repeats
// by moving the cursor back to its condition.
#include "interp.hpp"

namespace velmor {

namespace {

// The index just after the "}" matching the "{" at `brace`, -1 when it is
// never closed: the lexer's answer, or counted brace by brace.
int matching_end(int brace) {
  if constexpr (prepared_forms) return tokens[brace].block_end;
  int depth = 0;
  for (int k = brace; k < token_count; ++k) {
    if (tokens[k].type == TOKEN_LBRACE) ++depth;
    if (tokens[k].type == TOKEN_RBRACE && --depth == 0) return k + 1;
  }
  return -1;
}

// The same; for a block that is never closed, the end-of-input token's index.
int block_end(int brace) {
  int end = matching_end(brace);
  return end >= 0 ? end : token_count - 1;
}

// The same, for a block the edition requires to be closed: in the beta
// edition a block that is skipped or repeated must have its "}".
int closed_block_end(int brace) {
  if constexpr (edition.expression_statements)
    if (matching_end(brace) < 0) error("Expected '}'");
  return block_end(brace);
}

// Runs statements up to the block's "}" and takes it. The end of input also
// ends the block, except where every token starts a statement: there it is
// an expression that is missing.
void run_block_by_brace() {
  while (!check(TOKEN_RBRACE) && (edition.expression_statements || !check(TOKEN_EOF))) execute_statement();
  match(TOKEN_RBRACE);
}

void run_body(int start, int end) {
  current_token = start;
  while (current_token < end - 1 && !check(TOKEN_EOF)) {
    run_statement();  // execute_statement, spared a call on every pass
  }
}

// Runs the block after the "{" just taken, or jumps past it.
void run_or_skip(bool run) {
  if (run)
    run_block_by_brace();
  else
    current_token = closed_block_end(current_token - 1);
}

void restart_at(int index) {
  current_token = index;
  current_line = tokens[index].line;
}

// A loop's condition, tested from its first token on every pass. Once it
// has run, its prepared form (if it has one) is kept at hand.
class Condition {
 public:
  explicit Condition(int start) : start_(start) {}

  bool holds() {
    restart_at(start_);
    if constexpr (!prepared_forms) return is_true(evaluate());
    if (prepared_) return is_true(run_expression(*prepared_));
    bool value = is_true(evaluate());
    const PreparedExpression* e = script.prepared.expressions[start_];
    if (e && e->eval) prepared_ = e;
    return value;
  }

 private:
  int start_;
  const PreparedExpression* prepared_ = nullptr;
};

// Moves the cursor to the next token of the type, or to the end of input.
void scan_to(TokenType type) {
  while (!check(type) && !check(TOKEN_EOF)) ++current_token;
}

}  // namespace

void finish_if(bool value) {
  run_or_skip(value);
  if (match(TOKEN_ELSE)) {
    consume(TOKEN_LBRACE, "Expected '{' after 'else'");
    run_or_skip(!value);
  }
}

void if_from_tokens() {
  consume(TOKEN_LPAREN, say("Expected '(' after 'if'", "Expected '('"));
  bool value = is_true(evaluate());
  consume(TOKEN_RPAREN, say("Expected ')' after condition", "Expected ')'"));
  consume(TOKEN_LBRACE, say("Expected '{' after if condition", "Expected '{'"));
  finish_if(value);
}

void execute_if() {
  if constexpr (prepared_forms) return if_prepared();
  if_from_tokens();
}

void execute_while() {
  consume(TOKEN_LPAREN, say("Expected '(' after 'while'", "Expected '('"));
  int condition = current_token;
  evaluate();  // only to find where the condition ends
  consume(TOKEN_RPAREN, say("Expected ')' after condition", "Expected ')'"));
  if (!check(TOKEN_LBRACE)) error_got(say("Expected '{' after while condition", "Expected '{'"), peek());
  int body = current_token + 1;
  int end = closed_block_end(current_token);
  Condition test(condition);
  for (;;) {
    count_step();
    bool value = test.holds();
    take();  // ")" and "{", where the first pass found them
    take();
    if (!value) break;
    run_body(body, end);
  }
  current_token = end;
}

void execute_for() {
  consume(TOKEN_LPAREN, "Expected '(' after 'for'");
  int init = current_token;
  if (check(TOKEN_VAR) || (check(TOKEN_IDENTIFIER) && tokens[current_token + 1].type == TOKEN_ASSIGN))
    scan_to(TOKEN_SEMICOLON);
  int init_end = current_token;
  consume(TOKEN_SEMICOLON, "Expected ';' in for loop");

  int condition = current_token;
  scan_to(TOKEN_SEMICOLON);
  int condition_end = current_token;
  consume(TOKEN_SEMICOLON, "Expected ';' in for loop");

  int update = current_token;
  scan_to(TOKEN_RPAREN);
  int update_end = current_token;
  consume(TOKEN_RPAREN, "Expected ')'");

  consume(TOKEN_LBRACE, "Expected '{'");
  int body = current_token;
  int end = block_end(current_token - 1);
  current_token = end;

  if (init < init_end) {
    current_token = init;
    while (current_token < init_end) execute_statement();
  }
  Condition test(condition);
  for (;;) {
    count_step();
    // An empty condition is true, as in C.
    if (condition < condition_end) {
      if (!test.holds()) break;
    } else {
      restart_at(condition);
    }
    run_body(body, end);
    if (update < update_end) {
      in_for_loop_update = 1;
      current_token = update;
      while (current_token < update_end) execute_statement();
      in_for_loop_update = 0;
    }
  }
  current_token = end;
}

std::span<const StatementRow> control_statements() {
  static constexpr StatementRow rows[] = {
      {TOKEN_IF, nullptr, execute_if, nullptr},
      {TOKEN_WHILE, nullptr, execute_while, nullptr},
      {TOKEN_FOR, nullptr, execute_for, nullptr},
  };
  return rows;
}

}  // namespace velmor
