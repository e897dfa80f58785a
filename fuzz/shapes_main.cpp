// Writes scripts of the differential harness's generator (shapes.hpp) as
// candidate seeds, one file each, for make_corpus.py to merge:
//
//   fuzz_shapes COUNT FOLDER
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shapes.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_shapes COUNT FOLDER\n");
    return 2;
  }
  long count = std::strtol(argv[1], nullptr, 10);
  for (long k = 0; k < count; ++k) {
    shapes::Choices choices(nullptr, 0, static_cast<uint64_t>(k));
    std::string text = shapes::script(choices);
    std::string path = std::string(argv[2]) + "/shape-" + std::to_string(k);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "fuzz_shapes: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
