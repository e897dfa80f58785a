// The differential harness's own mutations. Half of them are libFuzzer's
// byte-level ones, so that the fuzzing of odd bytes and broken syntax goes
// on; the rest write branchy scripts (shapes.hpp), whole or put into the
// input, which reach the prepared forms of conditions and blocks far more
// often than bytes changed at random do. The crossover joins two inputs at
// their lines, so that what it makes still reads as statements.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "shapes.hpp"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

// The generator's choices come from a sequence of their own, apart from
// the one that picked the kind of mutation (an odd multiplier keeps seeds
// apart).
uint64_t apart(unsigned seed) { return seed * 0x2545f4914f6cdd1dULL; }
shapes::Choices generator(unsigned seed) { return shapes::Choices(nullptr, 0, apart(seed)); }

// Where each line begins, and where the text ends.
std::vector<size_t> line_starts(const uint8_t* data, size_t size) {
  std::vector<size_t> starts{0};
  for (size_t k = 0; k < size; ++k)
    if (data[k] == '\n') starts.push_back(k + 1);
  if (starts.back() != size) starts.push_back(size);
  return starts;
}

size_t any_line_start(shapes::Choices& c, const uint8_t* data, size_t size) {
  std::vector<size_t> starts = line_starts(data, size);
  return starts[c.below(static_cast<unsigned>(starts.size()))];
}

size_t put(const std::string& text, uint8_t* out, size_t max_size) {
  if (text.size() > max_size) return 0;
  std::memcpy(out, text.data(), text.size());
  return text.size();
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned seed) {
  shapes::Choices mode(nullptr, 0, seed);
  std::string text;
  switch (mode.below(8)) {
    case 0:
    case 1:
    case 2:
    case 3:
      return LLVMFuzzerMutate(data, size, max_size);
    case 4: {
      shapes::Choices c = generator(seed);
      text = shapes::script(c);
      break;
    }
    case 5: {
      // The input's own bytes as the first choices, from a point the seed
      // picks, so that each corpus entry leads to scripts of its own.
      size_t from = size == 0 ? 0 : mode.below(static_cast<unsigned>(std::min<size_t>(size, 65535)));
      shapes::Choices c(data + from, size - from, apart(seed));
      text = shapes::script(c);
      break;
    }
    case 6: {
      // New statements between two lines of the input: its declarations and
      // blocks around them.
      size_t at = any_line_start(mode, data, size);
      shapes::Choices c = generator(seed);
      text.assign(reinterpret_cast<const char*>(data), at);
      text += shapes::fragment(c);
      text.append(reinterpret_cast<const char*>(data) + at, size - at);
      break;
    }
    default: {
      // A script of the shapes, then changed at the byte level.
      shapes::Choices c = generator(seed);
      text = shapes::script(c);
      if (text.size() > max_size) break;
      std::vector<uint8_t> bytes(text.begin(), text.end());
      bytes.resize(max_size);
      size_t n = LLVMFuzzerMutate(bytes.data(), text.size(), max_size);
      text.assign(bytes.begin(), bytes.begin() + static_cast<long>(n));
    }
  }
  size_t n = put(text, data, max_size);
  return n != 0 ? n : LLVMFuzzerMutate(data, size, max_size);
}

extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
                                            uint8_t* out, size_t max_out_size, unsigned seed) {
  shapes::Choices c(nullptr, 0, seed);
  std::vector<size_t> second = line_starts(data2, size2);
  size_t from = second[c.below(static_cast<unsigned>(second.size()))];
  size_t at = any_line_start(c, data1, size1);
  std::string text(reinterpret_cast<const char*>(data1), at);
  if (c.one_in(2)) {
    // the first input's head, the second's tail
    text.append(reinterpret_cast<const char*>(data2) + from, size2 - from);
  } else {
    // a run of the second's lines put into the first
    size_t to = std::max(from, second[c.below(static_cast<unsigned>(second.size()))]);
    text.append(reinterpret_cast<const char*>(data2) + from, to - from);
    text.append(reinterpret_cast<const char*>(data1) + at, size1 - at);
  }
  return put(text, out, max_out_size);
}
