// The download step every fetch rests on: curl, then wget if curl fails.
#include "pkg/atomic_file.hpp"
#include "pkg/pkg.hpp"
#include "pkg/process.hpp"

namespace velmor {

// The file arrives in a temporary file beside the path and takes its name
// only when complete, so a failed download leaves nothing behind. An HTTP
// error status fails the download (curl's --fail; wget fails on one by
// itself), and "--" keeps an address from being read as an option.
int download_file_to_path(const char* address, const char* path) {
  TempBeside temp(path);
  if (!temp.ok()) return 1;
  bool fetched = run_program({"curl", "--fail", "-L", "-o", temp.path(), "--", address}) == 0 ||
                 run_program({"wget", "-O", temp.path(), "--", address}) == 0;
  return fetched && temp.commit() ? 0 : 1;
}

}  // namespace velmor
