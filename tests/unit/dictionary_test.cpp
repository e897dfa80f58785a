#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "interp/interp.hpp"

// The words of token_list.hpp's token lists, where they must reach: the fuzzing
// dictionary, and the messages and result names made from each built-in's
// word.

using namespace velmor;

namespace {

// The words of every edition's token list in token_list.hpp, whichever edition
// this test is built for.
std::set<std::string> edition_words() {
  std::set<std::string> words;
#define WORD_OF_TOKEN(name, code, spelling)
#define WORD_OF_LINE(name, code, word, ...) words.insert(word);
#define WORD_OF_ALIAS(name, word) words.insert(word);
  VELMOR_FULL_TOKENS(WORD_OF_TOKEN, WORD_OF_LINE, WORD_OF_LINE, WORD_OF_ALIAS)
  VELMOR_REDUCED_TOKENS(WORD_OF_TOKEN, WORD_OF_LINE, WORD_OF_LINE, WORD_OF_ALIAS)
#undef WORD_OF_ALIAS
#undef WORD_OF_LINE
#undef WORD_OF_TOKEN
  return words;
}

}  // namespace

// The fuzzing dictionary is written by hand. A keyword missing from it is
// a statement the fuzzers reach only by chance, so every word of every
// edition's token list must be there.
TEST(FuzzDictionary, HoldsEveryKeyword) {
  std::ifstream dictionary(VELMOR_FUZZ_DICTIONARY);
  ASSERT_TRUE(dictionary) << VELMOR_FUZZ_DICTIONARY;
  std::set<std::string> words;
  for (std::string line; std::getline(dictionary, line);) {
    size_t open = line.find("=\"");
    if (line.empty() || line[0] == '#' || open == std::string::npos || line.back() != '"') continue;
    words.insert(line.substr(open + 2, line.size() - open - 3));
  }
  for (const std::string& word : edition_words()) EXPECT_TRUE(words.count(word)) << word;
}

namespace {

std::string failure_of(const std::string& script) {
  reset_interpreter();
  try {
    run(script.c_str());
  } catch (const ScriptError& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace

// Every built-in's messages for a missing "(", ")" and ";", and its result
// variable, as scripts see them. The ")" of the console, conversion and
// random built-ins names nothing. A built-in that waits, reads, writes or
// starts something when it runs is only checked up to its ")"; ryn and rym
// run their command before their ")", so only their "(" is.
TEST(BuiltinNames, MessagesAndResultsOfEveryBuiltIn) {
  struct Case {
    const char* word;
    const char* arguments;  // a valid argument list; null: the ")" is not checked
    const char* close;      // the message for a missing ")"
    bool runs_quietly;      // the ";" and the result are checked
    const char* result;     // the result variable, or null
  };
  const char* plain = "Expected ')'";
  const Case cases[] = {
      {"sleep", "0", plain, true, nullptr},
      {"sleepms", "0", plain, true, nullptr},
      {"clear", "", plain, false, nullptr},
      {"getch", "", plain, false, nullptr},
      {"rand", "", plain, true, nullptr},
      {"rand_range", "1, 2", plain, true, nullptr},
      {"input", "", plain, false, nullptr},
      {"str", "1", plain, true, "__str_result"},
      {"type_of", "1", "Expected ')' after type_of", true, "__type_of_result"},
      {"upper", "\"a\"", "Expected ')' after upper", true, "__upper_result"},
      {"lower", "\"a\"", "Expected ')' after lower", true, "__lower_result"},
      {"trim", "\"a\"", "Expected ')' after trim", true, "__trim_result"},
      {"substring", "\"abc\", 0, 1", "Expected ')' after substring", true, "__substring_result"},
      {"char_at", "\"abc\", 0", "Expected ')' after char_at", true, "__char_at_result"},
      {"replace", "\"a\", \"a\", \"b\"", "Expected ')' after replace", true, "__replace_result"},
      {"split", "\"1,2\", \",\"", "Expected ')' after split", true, "__split_result"},
      {"push", "__split_result, 1", "Expected ')' after push", true, nullptr},
      {"pop", "__split_result", "Expected ')' after pop", true, "__pop_result"},
      {"contains", "__split_result, 1", "Expected ')' after contains", true, "__contains_result"},
      {"length", "__split_result", "Expected ')' after length", true, "__length_result"},
      {"read_file", "\"f\"", "Expected ')' after read_file", false, nullptr},
      {"write_file", "\"f\", \"x\"", "Expected ')' after write_file", false, nullptr},
      {"append_file", "\"f\", \"x\"", "Expected ')' after append_file", false, nullptr},
      {"time", "", "Expected ')' after time", true, "__time_result"},
      {"timestamp", "", "Expected ')' after timestamp", true, "__timestamp_result"},
      {"ryn", nullptr, nullptr, false, nullptr},
      {"rym", nullptr, nullptr, false, nullptr},
  };
  // The array built-ins work on __split_result.
  const std::string before = "split(\"1,2\", \",\"); ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    std::string word = c.word;
    // input and str are statements only when a "(" follows their word.
    if (word != "input" && word != "str") {
      EXPECT_EQ(failure_of(before + word + " x;"), "Expected '(' after " + word + " (got 'x')");
    }
    if (!c.arguments) continue;
    std::string call = word + "(" + c.arguments;
    EXPECT_EQ(failure_of(before + call + " ;"), std::string(c.close) + " (got ';')");
    if (!c.runs_quietly) continue;
    EXPECT_EQ(failure_of(before + call + ") x"), "Expected ';' after " + word + " (got 'x')");
    if (c.result) {
      EXPECT_NE(find_variable(c.result), nullptr);
    }
  }
}
