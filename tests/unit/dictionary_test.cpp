#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "interp/interp.hpp"

using namespace velmor;

namespace {

// The words of every edition's token list in tokens.hpp, whichever edition
// this test is built for.
std::set<std::string> edition_words() {
  std::set<std::string> words;
#define WORD_OF_TOKEN(name, code)
#define WORD_OF_LINE(name, code, word) words.insert(word);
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
