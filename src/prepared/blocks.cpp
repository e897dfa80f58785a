// Prepared blocks: the body of a loop or a branch of an if read once into
// the sequence of its statements' prepared forms, which then run one after
// the other, without the dispatcher, the cursor or the test for the "}".
// A statement is a step of such a sequence when where it ends is known
// from its tokens alone: an assignment of a prepared value with its ";",
// and an if, while or for whose condition is prepared and whose blocks are
// closed. The first statement that is not a step ends the sequence; the
// rest of the block runs from the cursor as before.
//
// Each step leaves the current line where the tokens would; the cursor is
// set only where something reads it: before the rest of a block, and after
// the whole statement.
#include "interp/grammar.hpp"
#include "prepared/prepared.hpp"

namespace velmor {

namespace {

// A block's steps form a chain: each step, as the last thing it does, goes
// on with the next (go_on), so that each has its own jump to the next and
// no loop stands between them.
struct Block {
  const PreparedStatement* first = nullptr;  // null when the block begins with its rest
  int rest = -1;  // the first token of what runs from the cursor; -1 when the steps are all
  int end = 0;    // the token after the "}"
  int stop = 0;   // where the cursor rests after the steps: the "}" unless a step runs past it
};

// The statements of the block whose "{" is at `brace`, as far as they are steps.
Block prepare_block(int brace, int depth) {
  Block b;
  b.end = tokens[brace].block_end;
  const PreparedStatement* last = nullptr;
  int k = brace + 1;
  while (k < b.end - 1) {
    const PreparedStatement* s = prepare_step(k, depth + 1);
    if (!s) {
      b.rest = k;
      break;
    }
    (last ? last->following : b.first) = s;
    last = s;
    k = s->next;
  }
  b.stop = k;
  return b;
}

// Whether a branch of an if ends, when it runs, where it ends when it is
// skipped. A run branch takes statements until the cursor rests on a "}",
// a skipped one jumps to its matching "}"; the two differ when that "}"
// lies inside a step's header (a for loop's clauses), where the step runs
// past it. Such an if takes its branches from the cursor.
bool ends_at_brace(const Block& b) { return b.rest < 0 && b.stop == b.end - 1; }

// Runs the chain of steps from the first. The walker guards each statement
// against nesting too deep; here the steps of one block, at one depth,
// share a guard. The current line is the one the tokens would leave before
// the block's first statement.
void run_chain(const PreparedStatement& first) {
  count_step();
  NestedStatement level;
  first.step(first);
}

void run_block(const Block& b) {
  if (b.first) run_chain(*b.first);
  if (b.rest >= 0) run_body(b.rest, b.end);
}

bool closed(int brace) { return tokens[brace].type == TOKEN_LBRACE && tokens[brace].block_end >= 0; }

// ---- if -------------------------------------------------------------------

// "if (" condition ") {" with a prepared condition. Both blocks prepared
// whole make the if a step; otherwise its blocks run from the cursor.
struct If : Statement {
  Block then_block, else_block;
  bool has_else = false;
  int then_brace_line = 0, then_close_line = 0, else_brace_line = 0, else_close_line = 0;
};

const If& if_of(const PreparedStatement& p) { return static_cast<const If&>(p); }

void run_if(const PreparedStatement& p) {
  current_token = statement_of(p).start + 1;
  if_from_tokens();
}

// The condition's value, and the ")" and "{" taken.
void run_prepared_if(const PreparedStatement& p) {
  const If& s = if_of(p);
  bool value = is_true(s.root->eval(*s.root));
  current_token = s.value->end + 2;
  current_line = s.then_brace_line;
  finish_if(value);
}

// The lines are those the "}" and "else" tokens leave when taken.
void if_work(const PreparedStatement& p) {
  const If& s = if_of(p);
  bool value = is_true(s.root->eval(*s.root));
  current_line = s.then_brace_line;
  if (value) {
    run_block(s.then_block);
    current_line = s.has_else ? s.else_brace_line : s.then_close_line;
  } else if (s.has_else) {
    current_line = s.else_brace_line;
    run_block(s.else_block);
    current_line = s.else_close_line;
  }
}

void if_step(const PreparedStatement& p) {
  if_work(p);
  go_on(p);
}

void run_if_steps(const PreparedStatement& p) {
  if (in_for_loop_update) return run_prepared_if(p);
  if_work(p);
  current_token = p.next;
}

const If& prepare_if(int keyword, int depth) {
  If s;
  s.start = keyword;
  s.run = run_if;
  if (tokens[keyword + 1].type != TOKEN_LPAREN) return keep(s);
  const Expression& condition = expression_at(keyword + 2);
  int brace = condition.end + 1;
  if (!condition.eval || tokens[condition.end].type != TOKEN_RPAREN || tokens[brace].type != TOKEN_LBRACE)
    return keep(s);
  s.run = run_prepared_if;
  s.value = &condition;
  s.root = condition.root;
  s.then_brace_line = tokens[brace].line;
  if (depth > STEP_DEPTH || !closed(brace)) return keep(s);
  s.then_block = prepare_block(brace, depth);
  int after = s.then_block.end;
  s.then_close_line = tokens[after - 1].line;
  if (tokens[after].type == TOKEN_ELSE) {
    if (!closed(after + 1)) return keep(s);
    s.has_else = true;
    s.else_brace_line = tokens[after + 1].line;
    s.else_block = prepare_block(after + 1, depth);
    after = s.else_block.end;
    s.else_close_line = tokens[after - 1].line;
  }
  if (!ends_at_brace(s.then_block) || (s.has_else && !ends_at_brace(s.else_block))) return keep(s);
  s.run = run_if_steps;
  s.step = if_step;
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
  ForHeader header;                   // the clauses; a while loop has none
  const Statement* update = nullptr;  // an update clause that is one prepared assignment
  int header_line = 0;                // the line its header leaves: a while loop's ")", a for loop's "{"
  int condition_line = 0;             // the line each test leaves: a while loop's "{"
};

const Loop& loop_of(const PreparedStatement& p) { return static_cast<const Loop&>(p); }

// A pass's test, and the line it leaves (a while loop takes its ")" and "{"
// again). An empty condition is true, as in C.
bool holds(const Loop& s) {
  bool value = !s.value || is_true(s.root->eval(*s.root));
  current_line = s.condition_line;
  return value;
}

bool has_update(const Loop& s) { return s.header.update < s.header.update_end; }

// A prepared update clause: the assignment as the walker runs it there,
// without its ";", leaving the line of the value's last token. Counting it
// and guarding it against deep nesting are the caller's.
void run_update_step(const Statement& u) {
  Variable* target = target_of(u);
  target->number = u.root->eval(*u.root);
  target->is_string = 0;
  current_line = u.value->end_line;
}

void run_update(const Loop& s) {
  if (!s.update) return run_for_update(s.header);
  count_step();
  NestedStatement level;
  run_update_step(*s.update);
}

// The passes of a loop. When every statement of its body and its update
// clause are steps, they all run at one depth on every pass, and one guard
// against deep nesting, taken where the first statement would take it,
// serves them all.
void run_passes(const Loop& s) {
  const Block& body = s.body;
  if (body.rest >= 0 || !body.first || (has_update(s) && !s.update)) {
    for (;;) {
      count_step();
      if (!holds(s)) return;
      run_block(body);
      run_update(s);
    }
  }
  const PreparedStatement& first = *body.first;
  count_step();
  if (!holds(s)) return;
  count_step();
  NestedStatement level;
  for (;;) {
    first.step(first);
    if (s.update) {
      count_step();
      run_update_step(*s.update);
    }
    count_step();
    if (!holds(s)) return;
    count_step();
  }
}

// The header is not read again, but the line it leaves is the one the
// init clause (a while loop has none) and the first pass count on.
void loop_work(const PreparedStatement& p) {
  const Loop& s = loop_of(p);
  current_line = s.header_line;
  run_for_init(s.header);
  run_passes(s);
}

void loop_step(const PreparedStatement& p) {
  loop_work(p);
  go_on(p);
}

// The loop as the dispatcher runs it, the cursor then after it.
void finish_loop(const PreparedStatement& p) {
  loop_work(p);
  current_token = p.next;
}

// A loop run by the dispatcher; in a for loop's update clause, where its
// assignments take no ";", from its tokens.
void run_loop(const PreparedStatement& p) {
  const Loop& s = loop_of(p);
  if (!in_for_loop_update) return finish_loop(p);
  current_token = s.start + 1;
  if (tokens[s.start].type == TOKEN_FOR) return loop_for(read_for_header());
  loop_while(read_while_header());
}

// A while loop at the keyword, when it can be a step.
const PreparedStatement* prepare_while(int keyword, int depth) {
  if (tokens[keyword + 1].type != TOKEN_LPAREN) return nullptr;
  const Expression& condition = expression_at(keyword + 2);
  int brace = condition.end + 1;
  if (!condition.eval || tokens[condition.end].type != TOKEN_RPAREN || !closed(brace)) return nullptr;
  Loop s;
  s.start = keyword;
  s.run = run_loop;
  s.step = loop_step;
  s.value = &condition;
  s.root = condition.root;
  s.header_line = tokens[condition.end].line;
  s.condition_line = tokens[brace].line;
  s.header.init = s.header.init_end = s.header.update = s.header.update_end = keyword + 2;
  s.body = prepare_block(brace, depth);
  s.next = s.body.end;
  return &keep(s);
}

// A for loop with these clauses, when it can be a step.
const PreparedStatement* prepare_for(int keyword, const ForHeader& h, int depth) {
  int brace = h.body - 1;
  if (!closed(brace)) return nullptr;
  Loop s;
  s.start = keyword;
  s.run = run_loop;
  s.step = loop_step;
  s.header = h;
  s.header_line = tokens[brace].line;
  s.condition_line = tokens[h.condition].line;
  if (h.condition < h.condition_end) {
    const Expression& condition = expression_at(h.condition);
    if (!condition.eval) return nullptr;
    s.value = &condition;
    s.root = condition.root;
    s.condition_line = condition.end_line;
  }
  // An update clause that is one assignment of a prepared value, ending
  // where the clause does, needs neither the cursor nor the dispatcher.
  if (tokens[h.update].type == TOKEN_IDENTIFIER && tokens[h.update + 1].type == TOKEN_ASSIGN) {
    const PreparedStatement* kept = script.prepared.statements[h.update];
    const Statement& u = kept ? statement_of(*kept) : prepare_assignment(h.update);
    if (u.value && u.value->end == h.update_end) s.update = &u;
  }
  s.body = prepare_block(brace, depth);
  s.next = s.body.end;
  return &keep(s);
}

}  // namespace

const PreparedStatement* prepare_step(int start, int depth) {
  if (const PreparedStatement* kept = script.prepared.statements[start]) return kept->step ? kept : nullptr;
  if (depth > STEP_DEPTH) return nullptr;
  const Token& t = tokens[start];
  switch (t.type) {
    case TOKEN_IDENTIFIER: {
      if (tokens[start + 1].type != TOKEN_ASSIGN) return nullptr;
      const Statement& s = prepare_assignment(start);
      return s.step ? &s : nullptr;
    }
    case TOKEN_IF: {
      const If& s = prepare_if(start, depth);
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
  const If& s = prepare_if(current_token - 1, 0);
  s.run(s);
}

// The header was read from the tokens, its first test run with it; the
// passes run from the prepared form when there is one that runs here. A
// loop that ran from its tokens because it has no prepared form keeps the
// routing row's form, and is not prepared again.
namespace {

bool ran_prepared(const PreparedStatement* s) {
  if (!s || !s->step || in_for_loop_update) return false;
  finish_loop(*s);
  return true;
}

}  // namespace

void while_prepared(const WhileHeader& header) {
  int keyword = header.condition - 2;
  const PreparedStatement* kept = script.prepared.statements[keyword];
  if (!ran_prepared(kept ? kept : prepare_while(keyword, 0))) loop_while(header);
}

void for_prepared(const ForHeader& header) {
  int keyword = header.init - 2;
  const PreparedStatement* kept = script.prepared.statements[keyword];
  if (!ran_prepared(kept ? kept : prepare_for(keyword, header, 0))) loop_for(header);
}

}  // namespace velmor
