// The switch of the prepared forms, and the places where they step in.
// Built with VELMOR_PREPARED=OFF, every such place takes the plain path
// instead, and the interpreter is the token walker alone: expressions
// parsed from their tokens every time, names looked up every time, blocks
// skipped by counting braces. Both ways give the same output, errors and
// variables. The prepared layer (src/prepared/) defines the hooks below; a
// build without it never calls them.
#pragma once

#ifndef VELMOR_PREPARED
#error "VELMOR_PREPARED is not defined: link the interpreter core's library, which sets it (1 with the prepared forms, 0 without)"
#endif

namespace velmor {

inline constexpr bool prepared_forms = VELMOR_PREPARED != 0;

// What the core calls. Besides these, the core reads the two look-ups of
// the Script (statement_at, expression_at) and the layer calls the core's
// entry points (the list in DEVELOPERS.md, Prepared forms).

// New tokens: the tables sized for them, nothing prepared yet.
void prepare_tables(int tokens);
// evaluate(), when the expression at the cursor has no prepared form yet
// or cannot have one.
double evaluate_prepared();
// The variable the identifier at the token names, or null (variable_at).
struct Variable;
Variable* prepared_variable(int index);
// An assignment, the cursor on the "=" after its name.
void assign_prepared();
// if, the cursor after the keyword.
void if_prepared();
// while and for, their headers read, the cursor after them.
struct WhileHeader;
struct ForHeader;
void while_prepared(const WhileHeader& header);
void for_prepared(const ForHeader& header);
// A statement that just ran by its routing row from `start`: the row is
// kept there, unless the statement prepared a form of its own.
void keep_route(int start, void (*handler)(), const char* semicolon);

}  // namespace velmor
