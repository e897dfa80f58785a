// A generator of small branchy scripts for the differential harness: if/else
// chains on computed values, counted loops whose bodies branch on a value
// that changes every pass, conditions that join comparisons with && and ||,
// the expression functions on every pass, and now and then an error deep
// inside a branch. Plain mutation of the corpus seldom writes these, yet
// they are what the prepared forms of blocks and conditions take over from
// the token walker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace shapes {

// Where every decision of the generator comes from: the given bytes while
// they last, then a pseudo-random sequence from the seed. The same bytes and
// seed always give the same script.
class Choices {
 public:
  Choices(const uint8_t* data, size_t size, uint64_t seed) : data_(data), size_(size), state_(seed) {}
  unsigned below(unsigned n);  // 0 to n - 1; n must be at least 1
  bool one_in(unsigned n) { return below(n) == 0; }
  template <class T, size_t N>
  const T& pick(const T (&table)[N]) {
    return table[below(static_cast<unsigned>(N))];
  }

 private:
  unsigned next_byte();
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  uint64_t state_;
};

// A whole script: its variables declared first, then statements whose loops
// all end on their own, well within the fuzzing build's step limit.
std::string script(Choices& choices);

// A few statements with the declarations they need, to be put into another
// script between two of its lines; they take fewer steps than a script.
std::string fragment(Choices& choices);

}  // namespace shapes
