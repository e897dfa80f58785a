// velmor-lsp: the language server of Velmor scripts, spoken over standard
// input and output. Editors start it and show, as the script is typed, the
// findings velmor-lint would report. Each edition has its own server, built
// on that edition's checks; asked for another edition, a server hands its
// command line over to that edition's, installed beside it, before it reads
// a message.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "lint/beside.hpp"
#include "lint/lint.hpp"
#include "lsp/edition.hpp"
#include "lsp/framing.hpp"
#include "lsp/server.hpp"

namespace {

constexpr const char* usage_text =
    "Usage: velmor-lsp [--stdio] [--edition=full|core|beta]\n"
    "Speaks the Language Server Protocol over standard input and output, for\n"
    "editors: the findings of velmor-lint as the script is typed.\n"
    "\n"
    "  --stdio      the standard streams, the only way it speaks (editors may ask for it)\n"
    "  --edition=full|core|beta\n"
    "               check for velmor (the default), velmor-core or velmor-beta:\n"
    "               velmor-lsp, velmor-lsp-core or velmor-lsp-beta serves\n"
    "  --version    show the version of Velmor checked for and stop\n"
    "  -h, --help   show this text and stop\n"
    "\n"
    "Exit status: 0 when the editor shut it down first, 1 when the input ended\n"
    "or the output was lost before that, 2 when the command line is wrong or\n"
    "the edition's server cannot be started.\n";

}  // namespace

int main(int argc, char** argv) {
  const char* self = velmor::lsp::server_for(velmor::lint::edition_name());
  std::string edition = velmor::lint::edition_name();
  bool version = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stdio") == 0) continue;
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage_text, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      version = true;  // the version of the edition's server, once --edition has handed over
      continue;
    }
    if (std::strncmp(argv[i], "--edition=", 10) == 0) {
      edition = argv[i] + 10;
      if (velmor::lsp::server_for(edition)) continue;
      std::fprintf(stderr, "%s: no edition named '%s'\n%s", self, edition.c_str(), usage_text);
      return 2;
    }
    std::fprintf(stderr, "%s: unknown option '%s'\n%s", self, argv[i], usage_text);
    return 2;
  }
  if (edition != velmor::lint::edition_name()) {
    const char* other = velmor::lsp::server_for(edition);
    velmor::lint::exec_beside(other, argv);
    std::fprintf(stderr, "%s: cannot start %s: %s\n", self, other, std::strerror(errno));
    return 2;
  }
  if (version) {
    std::printf("%s (Velmor %s)\n", self, velmor::lint::velmor_version().c_str());
    return 0;
  }
  // An editor that goes away closes the pipe; the write then fails and the
  // session ends, where SIGPIPE would end it without a status.
  std::signal(SIGPIPE, SIG_IGN);
  velmor::lsp::Server server(stdout);
  std::string body, why;
  for (;;) {
    switch (velmor::lsp::read_message(stdin, body, why)) {
      case velmor::lsp::Read::end:
        return server.exit_status();  // the editor went away, after a shutdown or without one
      case velmor::lsp::Read::malformed:
        server.malformed(why);
        break;
      case velmor::lsp::Read::message:
        server.handle(body);
        break;
    }
    if (server.exited()) return server.exit_status();
    if (!server.output_ok()) return 1;
  }
}
