// The playground's entry point: runs the one script the worker wrote into
// the page's memory file system, as `velmor script.vlm` runs it.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "interp/interp.hpp"
#include "platform/diagnostics.hpp"

int main(int argc, char** argv) {
  using namespace velmor;
  if (argc != 2) {
    write_error("usage: velmor-web script.vlm\n");
    return 2;
  }
  // The page's output is no terminal, but a reader watches it as one: each
  // line is shown as it is printed, as before a pause.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  int status = run_job([&] {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    run_file(argv[1]);
    return 0;
  });
  return finish_output(status);
}
