#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "interp/interp.hpp"

using namespace velmor;

// The fuzzing dictionary is written by hand. A keyword missing from it is
// a statement the fuzzers reach only by chance, so every word of the
// keyword table must be there.
TEST(FuzzDictionary, HoldsEveryKeyword) {
  std::ifstream dictionary(VELMOR_FUZZ_DICTIONARY);
  ASSERT_TRUE(dictionary) << VELMOR_FUZZ_DICTIONARY;
  std::set<std::string> words;
  for (std::string line; std::getline(dictionary, line);) {
    size_t open = line.find("=\"");
    if (line.empty() || line[0] == '#' || open == std::string::npos || line.back() != '"') continue;
    words.insert(line.substr(open + 2, line.size() - open - 3));
  }
  for (const Keyword* k = keywords; k->word; ++k) EXPECT_TRUE(words.count(k->word)) << k->word;
}
