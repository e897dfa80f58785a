// Prepared blocks: the body of a loop or a branch of an if read once into
// the sequence of its statements' prepared forms, which then run one after
// the other, without the dispatcher, the cursor or the test for the "}".
// A statement is a step of such a sequence when where it ends is known
// from its tokens alone: an assignment of a prepared value with its ";",
// and an if, while or for whose condition is prepared and whose blocks are
// closed. The first statement that is not a step ends the sequence; the
// rest of the block runs from the cursor as before.
//
// if and the loops have one runner each, run_if<E, found, test> and
// run_loop<E>, for each way E it can end (Exit in prepared.hpp); an if that
// is a step, and a loop's passes, test their condition's code in place once
// its root has found its variables. Each leaves the current line
// where the tokens would, from the tokens it keeps (Taken); the cursor is
// set only where something reads it: before the rest of a block, and after
// the whole statement.
#include <algorithm>

#include "interp/grammar.hpp"
#include "prepared/codes.hpp"

namespace velmor {

namespace {

// A block's steps form a chain: each step, as the last thing it does, goes
// on with the next (go_on), so that no loop stands between them.
struct Block {
  Statement* first = nullptr;  // null when the block begins with its rest
  int rest = -1;  // the first token of what runs from the cursor; -1 when the steps are all
  int end = 0;    // the token after the "}"
  int stop = 0;   // where the cursor rests after the steps: the "}" unless a step runs past it
  bool flat = false;  // all steps, each with a flat form
  int reach = 0;      // how many levels deeper than the block its steps' guards go
};

// The statements of the block whose "{" is at `brace`, as far as they are
// steps, linked one to the next.
Block prepare_block(int brace, int depth) {
  Block b;
  b.end = tokens[brace].block_end;
  b.flat = true;
  Statement* last = nullptr;
  int k = brace + 1;
  while (k < b.end - 1) {
    Statement* s = prepare_step(k, depth + 1);
    if (!s) {
      b.rest = k;
      b.flat = false;
      break;
    }
    (last ? last->following : b.first) = s;
    last = s;
    k = s->next;
    b.flat = b.flat && s->flat;
    b.reach = std::max(b.reach, s->reach);
  }
  b.stop = k;
  return b;
}

// How many levels of guards running the block's steps takes: its own, and
// those of its steps.
int guard_levels(const Block& b) { return b.first ? 1 + b.reach : 0; }

// Whether a branch of an if ends, when it runs, where it ends when it is
// skipped. A run branch takes statements until the cursor rests on a "}",
// a skipped one jumps to its matching "}"; the two differ when that "}"
// lies inside a step's header (a for loop's clauses), where the step runs
// past it. Such an if takes its branches from the cursor.
bool ends_at_brace(const Block& b) { return b.rest < 0 && b.stop == b.end - 1; }

// The walker guards each statement against nesting too deep; the steps of
// one block, at one depth, share a guard. The current line is the one the
// tokens would leave before the block's first statement.
void run_steps(const Block& b) {
  if (b.first) {
    NestedStatement level;
    b.first->step(*b.first);
  }
}

// A branch of an if: in a flat block, with no guard.
template <class E>
void run_branch(const Block& b) {
  if constexpr (exits_as<E, Exit::FLAT>) {
    if (b.first) b.first->flat(*b.first);
  } else {
    run_steps(b);
  }
}

void run_block(const Block& b) {
  run_steps(b);
  if (b.rest >= 0) run_body(b.rest, b.end);
}

bool closed(int brace) { return tokens[brace].type == TOKEN_LBRACE && tokens[brace].block_end >= 0; }

// ---- if -------------------------------------------------------------------

// "if (" condition ") {" with a prepared condition. Both blocks prepared
// whole make the if a step; otherwise its blocks run from the cursor. The
// tokens each way out takes last are kept; without an else, the else ones
// are unused.
struct If : Statement {
  Node* condition = nullptr;
  Block then_block, else_block;
  bool has_else = false;
  Taken brace;       // the "{" after the condition
  Taken after_then;  // a run then-block's last: the "{" after "else", or its own "}"
  Taken else_brace;  // the "{" after "else"
  Taken else_close;  // the else-block's "}"
  // The steps with the condition's found code in place, which the if
  // switches to once its condition's root has found its variables (run
  // by the dispatcher, it tests through the node).
  Step found_step = nullptr;
  Step found_flat = nullptr;
};

If& if_of(PreparedStatement& p) { return static_cast<If&>(p); }

void settle(If& s) {
  if (!found_all(*s.condition)) return;
  if (s.step) s.step = s.found_step;
  if (s.flat) s.flat = s.found_flat;
}

// The if's one runner, its condition's code `test` in place: the node's
// own code until its variables are all `found`.
template <class E, bool found, Test test>
void run_if(PreparedStatement& p) {
  If& s = if_of(p);
  bool value = test(*s.condition);
  if constexpr (!found) settle(s);
  // Blocks that are not all steps, or an update clause, where assignments
  // take no ";", take the blocks from the cursor.
  if constexpr (exits_as<E, Exit::STATEMENT>) {
    if (!s.step || in_for_loop_update) {
      leave(s.brace);
      current_token = s.brace.token + 1;
      return finish_if(value);
    }
  }
  // Here its blocks are all steps (ends_at_brace). A skipped then-block
  // leaves the line of its "{" only when no else follows.
  if (value) {
    leave(s.brace);
    run_branch<E>(s.then_block);
    leave(s.after_then);
  } else if (s.has_else) {
    leave(s.else_brace);
    run_branch<E>(s.else_block);
    leave(s.else_close);
  } else {
    leave(s.brace);
  }
  finish<E>(s);
}

inline bool node_test(Node& n) { return n.test(n); }

template <class E>
struct IfCode {
  template <Eval code>
  struct Of {
    static constexpr Step run = run_if<E, true, truth<code>>;
  };
};

template <class E>
Step found_if(const Node& condition) {
  return Codes<IfCode<E>::template Of, true>::of(condition);
}

// The if at the keyword, kept there: from its tokens when its condition
// cannot be prepared.
Statement& prepare_if(int keyword, int depth) {
  Routed from_tokens;
  from_tokens.start = keyword;
  from_tokens.run = run_routed;
  from_tokens.handler = if_from_tokens;
  if (tokens[keyword + 1].type != TOKEN_LPAREN) return keep(from_tokens);
  Expression& condition = expression_at(keyword + 2);
  int brace = condition.end + 1;
  if (!condition.eval || tokens[condition.end].type != TOKEN_RPAREN || tokens[brace].type != TOKEN_LBRACE)
    return keep(from_tokens);
  If s;
  s.start = keyword;
  s.run = run_if<Exit::STATEMENT, false, node_test>;
  s.condition = condition.root;
  s.brace = taken(brace);
  if (depth > STEP_DEPTH || !closed(brace)) return keep(s);
  s.then_block = prepare_block(brace, depth);
  int after = s.then_block.end;
  s.after_then = taken(after - 1);
  if (tokens[after].type == TOKEN_ELSE) {
    if (!closed(after + 1)) return keep(s);
    s.has_else = true;
    s.after_then = s.else_brace = taken(after + 1);
    s.else_block = prepare_block(after + 1, depth);
    after = s.else_block.end;
    s.else_close = taken(after - 1);
  }
  if (!ends_at_brace(s.then_block) || (s.has_else && !ends_at_brace(s.else_block))) return keep(s);
  s.step = run_if<Exit::STEP, false, node_test>;
  s.found_step = found_if<Exit::STEP>(*s.condition);
  if (s.then_block.flat && (!s.has_else || s.else_block.flat)) {
    s.flat = run_if<Exit::FLAT, false, node_test>;
    s.found_flat = found_if<Exit::FLAT>(*s.condition);
    s.reach = std::max(guard_levels(s.then_block), s.has_else ? guard_levels(s.else_block) : 0);
  }
  s.next = after;
  return keep(s);
}

// ---- while and for --------------------------------------------------------

// A loop whose condition is prepared (or, in a for loop, empty) and whose
// body is closed. It always ends at the token after its body, so it is a
// step whatever its body holds. A while loop is a for loop without init
// and update clauses.
struct Loop : Statement {
  Block body;
  ForHeader header;                // the clauses; a while loop has none
  Node* condition = nullptr;       // null: an empty condition, true as in C
  Assignment* update = nullptr;    // an update clause that is one prepared assignment
  bool steps_only = false;         // the body's statements and the update clause are all steps
  Taken header_last;               // what its header takes last: a while loop's ")", a for loop's "{"
  Taken test_last;                 // what each test takes last: a while loop's "{", a for loop's condition
  // The passes after a first test that held, with the condition's code in
  // place: the node's own until its root has found its variables, then
  // `found_passes`.
  void (*passes)(Loop&) = nullptr;
  void (*found_passes)(Loop&) = nullptr;
};

Loop& loop_of(PreparedStatement& p) { return static_cast<Loop&>(p); }

// The test of an empty condition, true as in C.
bool no_condition(Node&) { return true; }

// The test with the condition's code in place.
template <Test test>
bool holds(Loop& s) {
  bool value = true;
  if constexpr (test != no_condition) value = test(*s.condition);
  leave(s.test_last);
  return value;
}

// After a first test that held, the passes of a body that runs from the
// cursor, each taking one step of the fuzzing build's count. Kept out of
// line, so that the passes of a body of steps save no registers for it.
template <Test test>
[[gnu::noinline]] void passes_from_cursor(Loop& s) {
  do {
    run_block(s.body);
    if (!s.update) {
      run_for_update(s.header);
    } else {
      NestedStatement level;
      assign<Exit::UPDATE, false, node_code>(*s.update);
    }
    count_step();
  } while (holds<test>(s));
}

// The same when the body and the update clause are all steps: every pass
// runs them at one depth, and one guard against deep nesting, taken where
// the walker's first body statement takes it, serves them all; when the
// body holds no loop either, the levels its steps' guards would reach are
// known, and if none of them can fail the body runs without them.
template <Test test>
void more_passes(Loop& s) {
  if (!s.steps_only) return passes_from_cursor<test>(s);
  NestedStatement level;
  Statement& first = *s.body.first;
  if (s.body.flat && statement_depth + s.body.reach <= MAX_NESTING) {
    do {
      first.flat(first);
      if (s.update) assign<Exit::UPDATE, false, node_code>(*s.update);
      count_step();
    } while (holds<test>(s));
    return;
  }
  do {
    first.step(first);
    if (s.update) assign<Exit::UPDATE, false, node_code>(*s.update);
    count_step();
  } while (holds<test>(s));
}

struct LoopCode {
  template <Eval code>
  struct Of {
    static constexpr void (*run)(Loop&) = more_passes<truth<code>>;
  };
};

// The passes from the first test, which finds the condition's variables.
void run_passes(Loop& s) {
  count_step();
  bool value = !s.condition || s.condition->test(*s.condition);
  leave(s.test_last);
  if (!value) return;
  if (s.condition && found_all(*s.condition)) s.passes = s.found_passes;
  s.passes(s);
}

// The header is not read again, but the line it leaves is the one the
// init clause (a while loop has none) and the first test count on. In an
// update clause, where its assignments would take no ";", the loop runs
// from its tokens.
template <class E>
void run_loop(PreparedStatement& p) {
  Loop& s = loop_of(p);
  if constexpr (exits_as<E, Exit::STATEMENT>) {
    if (in_for_loop_update) {
      current_token = s.start + 1;
      if (tokens[s.start].type == TOKEN_FOR) return loop_for(read_for_header());
      return loop_while(read_while_header());
    }
  }
  leave(s.header_last);
  run_for_init(s.header);
  run_passes(s);
  finish<E>(s);
}

Loop& keep_loop(Loop& s, int keyword, int brace, int depth) {
  s.start = keyword;
  s.run = run_loop<Exit::STATEMENT>;
  s.step = run_loop<Exit::STEP>;
  s.body = prepare_block(brace, depth);
  s.next = s.body.end;
  bool update_steps = s.update || s.header.update == s.header.update_end;
  s.steps_only = s.body.rest < 0 && s.body.first && update_steps;
  if (s.condition) {
    s.passes = more_passes<node_test>;
    s.found_passes = Codes<LoopCode::Of, true>::of(*s.condition);
  } else {
    s.passes = more_passes<no_condition>;
  }
  return keep(s);
}

// A while loop at the keyword, when it can be a step.
Statement* prepare_while(int keyword, int depth) {
  if (tokens[keyword + 1].type != TOKEN_LPAREN) return nullptr;
  Expression& condition = expression_at(keyword + 2);
  int brace = condition.end + 1;
  if (!condition.eval || tokens[condition.end].type != TOKEN_RPAREN || !closed(brace)) return nullptr;
  Loop s;
  s.condition = condition.root;
  s.header_last = taken(condition.end);
  s.test_last = taken(brace);
  s.header.init = s.header.init_end = s.header.update = s.header.update_end = keyword + 2;
  return &keep_loop(s, keyword, brace, depth);
}

// A for loop with these clauses, when it can be a step. An empty condition
// leaves the line of the token the walker restarts at, the second ";".
Statement* prepare_for(int keyword, const ForHeader& h, int depth) {
  int brace = h.body - 1;
  if (!closed(brace)) return nullptr;
  Loop s;
  s.header = h;
  s.header_last = taken(brace);
  s.test_last = taken(h.condition);
  if (h.condition < h.condition_end) {
    Expression& condition = expression_at(h.condition);
    if (!condition.eval) return nullptr;
    s.condition = condition.root;
    s.test_last = taken(condition.end - 1);
  }
  // An update clause that is one assignment of a prepared value, ending
  // where the clause does, needs neither the cursor nor the dispatcher.
  if (tokens[h.update].type == TOKEN_IDENTIFIER && tokens[h.update + 1].type == TOKEN_ASSIGN) {
    Assignment* u = assignment_at(h.update);
    if (u && u->value->end == h.update_end) s.update = u;
  }
  return &keep_loop(s, keyword, brace, depth);
}

// The first run of a loop from the dispatcher: its header was read from
// the tokens, its first test run with it, and its passes run from the
// prepared form when there is one that runs here. A loop that ran from its
// tokens because it has no prepared form keeps the routing row's form, and
// is not prepared again.
bool ran_prepared(PreparedStatement* s) {
  if (!s || !statement_of(*s).step || in_for_loop_update) return false;
  s->run(*s);
  return true;
}

}  // namespace

Statement* prepare_step(int start, int depth) {
  if (PreparedStatement* kept = tables().statements[start]) {
    Statement& s = statement_of(*kept);
    return s.step ? &s : nullptr;
  }
  if (depth > STEP_DEPTH) return nullptr;
  switch (tokens[start].type) {
    case TOKEN_IDENTIFIER: {
      if (tokens[start + 1].type != TOKEN_ASSIGN) return nullptr;
      Statement& s = prepare_assignment(start);
      return s.step ? &s : nullptr;
    }
    case TOKEN_IF: {
      Statement& s = prepare_if(start, depth);
      return s.step ? &s : nullptr;
    }
    case TOKEN_WHILE:
      return prepare_while(start, depth);
    case TOKEN_FOR: {
      ForShape h = for_shape(start);
      return h.fault < 0 ? prepare_for(start, h, depth) : nullptr;
    }
    default:
      return nullptr;
  }
}

// The first run prepares the statement; later runs start from that form
// (run_statement finds it at the keyword).
void if_prepared() {
  Statement& s = prepare_if(current_token - 1, 0);
  s.run(s);
}

void while_prepared(const WhileHeader& header) {
  int keyword = header.condition - 2;
  PreparedStatement* kept = tables().statements[keyword];
  if (!ran_prepared(kept ? kept : prepare_while(keyword, 0))) loop_while(header);
}

void for_prepared(const ForHeader& header) {
  int keyword = header.init - 2;
  PreparedStatement* kept = tables().statements[keyword];
  if (!ran_prepared(kept ? kept : prepare_for(keyword, header, 0))) loop_for(header);
}

}  // namespace velmor
