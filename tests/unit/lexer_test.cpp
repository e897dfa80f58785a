/*
 * Checks how script text is cut into tokens, including their text, line numbers, size limits and
 * error messages. The small helpers reset the interpreter, run the tokenizer and turn the global
 * token table into values that are easy to compare. Tests that need a number or a block end read
 * that table directly, so they must do it before the next run replaces its contents.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/interp.hpp"

using namespace velmor;

namespace {

struct Lexed {
  TokenType type;
  std::string text;
  int line;
};

// Copies each token's text into a string, so a result stays valid after a later call refills the
// global table. The end token is included, so sizes are one more than the visible tokens.
std::vector<Lexed> lex(const char* text) {
  reset_interpreter();
  tokenize(text);
  std::vector<Lexed> out;
  for (int k = 0; k < token_count; ++k) out.push_back({tokens[k].type, tokens[k].text, tokens[k].line});
  return out;
}

std::vector<TokenType> types(const char* text) {
  std::vector<TokenType> out;
  for (const Lexed& t : lex(text)) out.push_back(t.type);
  return out;
}

// Returns the formatted message with its line prefix and closing line feed; a script that lexes
// fully gives "no error", so a missing failure shows up as a mismatch.
std::string lex_error(const char* text) {
  reset_interpreter();
  try {
    tokenize(text);
  } catch (const ScriptError& e) {
    return error_line(e);
  }
  return "no error";
}

}  // namespace

TEST(Lexer, OperatorsPreferTheLongerForm) {
  EXPECT_EQ(types("x==y"), (std::vector<TokenType>{TOKEN_IDENTIFIER, TOKEN_EQ, TOKEN_IDENTIFIER, TOKEN_EOF}));
  EXPECT_EQ(types("x===y"),
            (std::vector<TokenType>{TOKEN_IDENTIFIER, TOKEN_EQ, TOKEN_ASSIGN, TOKEN_IDENTIFIER, TOKEN_EOF}));
  EXPECT_EQ(types("a!==b"),
            (std::vector<TokenType>{TOKEN_IDENTIFIER, TOKEN_NE, TOKEN_ASSIGN, TOKEN_IDENTIFIER, TOKEN_EOF}));
  EXPECT_EQ(types("<=>=&&||!%[]//"),
            (std::vector<TokenType>{TOKEN_LE, TOKEN_GE, TOKEN_AND, TOKEN_OR, TOKEN_NOT, TOKEN_PERCENT,
                                    TOKEN_LBRACKET, TOKEN_RBRACKET, TOKEN_SLASH, TOKEN_SLASH, TOKEN_EOF}));
}

// A second dot ends a number and may start the next: 1.2.3 gives 1.2 and .3. With 5., .5, 3, abc
// and the end token that makes seven.
TEST(Lexer, NumbersTakeOneDotAndKeepTheirText) {
  auto t = lex("1.2.3 5. .5 3abc");
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(t[0].text, "1.2");
  EXPECT_EQ(t[1].text, ".3");
  EXPECT_EQ(t[2].text, "5.");
  EXPECT_EQ(t[3].text, ".5");
  EXPECT_EQ(t[4].text, "3");
  EXPECT_EQ(t[5].type, TOKEN_IDENTIFIER);
  EXPECT_EQ(tokens[0].number, 1.2);
  EXPECT_EQ(tokens[1].number, 0.3);
  EXPECT_EQ(tokens[2].number, 5.0);
}

// A piece holds at most 63 characters and the rest becomes another token of the same run: 70
// letters give 63 and 7.
TEST(Lexer, LongWordsAndNumbersSplitAtSixtyFourCharacters) {
  std::string word(70, 'a');
  auto t = lex(word.c_str());
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].text.size(), 63u);
  EXPECT_EQ(t[1].text, "aaaaaaa");
  std::string digits(64, '7');
  t = lex(digits.c_str());
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].type, TOKEN_NUMBER);
  EXPECT_EQ(t[1].text, "7");
}

TEST(Lexer, KeywordsAreExactAndReserved) {
  EXPECT_EQ(types("i u r Print print mirror rand_range"),
            (std::vector<TokenType>{TOKEN_INSTALL, TOKEN_UPDATE, TOKEN_REMOVE, TOKEN_IDENTIFIER, TOKEN_PRINT,
                                    TOKEN_MIRROR, TOKEN_RAND_RANGE, TOKEN_EOF}));
  int rows = 0;
  // The table ends at a row whose word is null, which is not counted.
  for (const Keyword* k = keywords; k->word; ++k) ++rows;
  EXPECT_EQ(rows, 40);
}

TEST(Lexer, EscapesInStringLiterals) {
  auto t = lex(R"("a\nb\tc\rd\qe\\f\"g")");
  EXPECT_EQ(t[0].type, TOKEN_STRING);
  // An unknown escape such as \q drops its backslash and keeps the letter.
  EXPECT_EQ(t[0].text, "a\nb\tc\rdqe\\f\"g");
}

TEST(Lexer, LinesCountLineFeedsOnly) {
  auto t = lex("a\r\nb\r\n\nc");
  EXPECT_EQ(t[1].line, 2);
  EXPECT_EQ(t[2].line, 4);
  t = lex("a\rb\rc");
  EXPECT_EQ(t[2].line, 1);
  lex("x\ny\nz\n");
  EXPECT_EQ(current_line, 4);
}

TEST(Lexer, MultiLineLiteralDoesNotAdvanceTheLine) {
  auto t = lex("\"one\n\ntwo\" x\ny # comment \"not a string\n z");
  EXPECT_EQ(t[0].line, 1);
  EXPECT_EQ(t[1].line, 1);  // x is on the file's third line
  EXPECT_EQ(t[2].line, 2);
  EXPECT_EQ(t[3].text, "z");
  EXPECT_EQ(t[3].line, 3);
}

TEST(Lexer, LiteralLengthLimit) {
  std::string ok = "\"" + std::string(1023, 'a') + "\"";
  EXPECT_EQ(lex(ok.c_str())[0].text.size(), 1023u);
  std::string long_one = "\"" + std::string(1024, 'a') + "\"";
  EXPECT_EQ(lex_error(long_one.c_str()), "[Error at line 1] Unterminated string literal\n");
  // The error carries the line where the literal opens, not the third line, where the text runs
  // out.
  EXPECT_EQ(lex_error("x\n\"abc\ndef"), "[Error at line 2] Unterminated string literal\n");
}

TEST(Lexer, UnknownCharacters) {
  EXPECT_EQ(lex_error("a & b"), "[Error at line 1] Unknown character: '&'\n");
  EXPECT_EQ(lex_error("\n|"), "[Error at line 2] Unknown character: '|'\n");
  EXPECT_EQ(lex_error(".x"), "[Error at line 1] Unknown character: '.'\n");
  EXPECT_EQ(lex_error("x $"), "[Error at line 1] Unknown character: '$'\n");
  EXPECT_EQ(lex_error("\xc3\xa9"), "[Error at line 1] Unknown character: '\xc3'\n");
  EXPECT_EQ(lex_error("\x01"), "[Error at line 1] Unknown character: '\x01'\n");
}

TEST(Lexer, TokenLimitCountsTheEndToken) {
  std::string text;
  for (int k = 0; k < 4095; ++k) text += "; ";
  EXPECT_EQ(lex(text.c_str()).size(), 4096u);
  text += ";";
  EXPECT_EQ(lex_error(text.c_str()), "[Error at line 1] Too many tokens (max 4096)\n");
}

TEST(Lexer, BlocksKnowWhereTheyEnd) {
  // An opening brace stores the index just past its closing one: the first closes at token 5, so
  // it holds 6.
  lex("{ { } { } } {");
  EXPECT_EQ(tokens[0].block_end, 6);
  EXPECT_EQ(tokens[1].block_end, 3);
  EXPECT_EQ(tokens[3].block_end, 5);
  EXPECT_EQ(tokens[6].block_end, -1);  // never closed
}
