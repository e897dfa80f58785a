// if/else, while and for. A block runs by dispatching its statements from
// the token array; a block that must not run is jumped over; a loop repeats
// by moving the cursor back to its condition.
#include "interp.hpp"
#include "interp/walker.hpp"

namespace velmor {

namespace {

// The same, for a block the edition requires to be closed: in the beta
// edition a block that is skipped or repeated must have its "}".
int closed_block_end(int brace) {
  if constexpr (edition.expression_statements)
    if (matching_end(brace) < 0) error(message::EXPECTED_RBRACE);
  return block_end(brace);
}

// Runs statements up to the block's "}" and takes it. The end of input also
// ends the block, except where every token starts a statement: there it is
// an expression that is missing.
void run_block_by_brace() {
  while (!check(TOKEN_RBRACE) && (edition.expression_statements || !check(TOKEN_EOF))) execute_statement();
  match(TOKEN_RBRACE);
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
    const PreparedExpression* e = script.expression_at[start_];
    if (e && e->eval) prepared_ = e;
    return value;
  }

 private:
  int start_;
  const PreparedExpression* prepared_ = nullptr;
};

}  // namespace

void run_body(int start, int end) {
  current_token = start;
  while (current_token < end - 1 && !check(TOKEN_EOF)) {
    run_statement();  // execute_statement, spared a call on every pass
  }
}

void finish_if(bool value) {
  run_or_skip(value);
  Evaluator walker;
  if (grammar::else_header(walker)) run_or_skip(!value);
}

void if_from_tokens() {
  Evaluator walker;
  finish_if(is_true(grammar::if_header(walker)));
}

void execute_if() {
  if constexpr (prepared_forms) return if_prepared();
  if_from_tokens();
}

WhileHeader read_while_header() {
  Evaluator walker;
  WhileHeader h;
  h.condition = grammar::while_header(walker);  // its first test runs here, to find where it ends
  h.body = current_token + 1;
  h.end = closed_block_end(current_token);
  return h;
}

void loop_while(const WhileHeader& h) {
  Condition test(h.condition);
  for (;;) {
    count_step();
    bool value = test.holds();
    take();  // ")" and "{", where the first pass found them
    take();
    if (!value) break;
    run_body(h.body, h.end);
  }
  current_token = h.end;
}

void execute_while() {
  WhileHeader h = read_while_header();
  if constexpr (prepared_forms) return while_prepared(h);
  loop_while(h);
}

ForHeader read_for_header() {
  ForShape shape = for_shape(current_token - 1);
  if (shape.fault >= 0) {
    current_token = shape.fault;
    if (shape.taken >= 0) take_line_of(shape.taken);
    missing(shape.message);
  }
  take_line_of(shape.body - 1);  // the "{"
  current_token = shape.end;
  return shape;
}

void run_for_init(const ForHeader& h) {
  if (h.init < h.init_end) {
    current_token = h.init;
    while (current_token < h.init_end) execute_statement();
  }
}

void run_for_update(const ForHeader& h) {
  if (h.update < h.update_end) {
    in_for_loop_update = 1;
    current_token = h.update;
    while (current_token < h.update_end) execute_statement();
    in_for_loop_update = 0;
  }
}

void loop_for(const ForHeader& h) {
  run_for_init(h);
  Condition test(h.condition);
  for (;;) {
    count_step();
    // An empty condition is true, as in C.
    if (h.condition < h.condition_end) {
      if (!test.holds()) break;
    } else {
      restart_at(h.condition);
    }
    run_body(h.body, h.end);
    run_for_update(h);
  }
  current_token = h.end;
}

void execute_for() {
  ForHeader h = read_for_header();
  if constexpr (prepared_forms) return for_prepared(h);
  loop_for(h);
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
