// The two state files loaded as a process start loads them. The input's
// first byte says which files exist (bit 0 repositories.txt, bit 1
// packages.txt), the next two give the length of the repositories file, and
// the rest is the packages file.
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "harness.hpp"
#include "pkg/pkg.hpp"

namespace {

using velmor::installed_packages;
using velmor::Package;
using velmor::repositories;

struct Tables {
  std::vector<std::string> packages;  // the four fields of each row, joined
  std::vector<std::string> repositories;
  bool operator==(const Tables&) const = default;
};

Tables tables() {
  Tables t;
  for (int k = 0; k < velmor::package_count; ++k) {
    const Package& p = installed_packages[k];
    t.packages.push_back(p.name + '|' + p.version + '|' + p.repository + '|' + p.installed_at);
  }
  for (int k = 0; k < velmor::repo_count; ++k) t.repositories.push_back(repositories[k].url);
  return t;
}

// As a new process finds them: nothing loaded yet.
void start_process() {
  velmor::reset_package_state();
  velmor::init_ryn();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::make_scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return -1;  // not an input of this shape
  uint8_t present = data[0];
  size_t rest = size - 3;
  size_t split = std::min(rest, static_cast<size_t>(data[1] | data[2] << 8));
  fuzz::InScratch in_scratch;
  fuzz::require(mkdir(".ryn", 0755) == 0, "cannot create .ryn");
  if (present & 1) fuzz::write_file(".ryn/repositories.txt", fuzz::as_text(data + 3, split));
  if (present & 2) fuzz::write_file(".ryn/packages.txt", fuzz::as_text(data + 3 + split, rest - split));

  start_process();
  fuzz::check_package_tables();
  velmor::list_packages();
  velmor::list_repositories();

  // What was loaded is written back as it was loaded: another start reads
  // the same tables, as long as each package line fits one read of a line.
  Tables loaded = tables();
  velmor::save_packages();
  velmor::save_repositories();
  bool fits = std::all_of(loaded.packages.begin(), loaded.packages.end(),
                          [](const std::string& line) { return line.size() < velmor::STATE_LINE_SIZE; });
  start_process();
  fuzz::check_package_tables();
  Tables again = tables();
  fuzz::require(again.repositories == loaded.repositories, "the repositories changed on a rewrite");
  if (fits) fuzz::require(again.packages == loaded.packages, "the packages changed on a rewrite");
  return 0;
}
