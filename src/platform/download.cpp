// The download step every fetch rests on: curl, then wget if curl fails.
// Each attempt is bounded in time (the network timeout, and the deadline of
// the whole download) and in size (the caller's limit), and an interrupt
// removes what had arrived.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>

#include "platform/atomic_file.hpp"
#include "platform/diagnostics.hpp"
#include "platform/download.hpp"
#include "platform/interrupt.hpp"
#include "platform/process.hpp"

namespace velmor {

namespace {

// The programs' own limits on waiting come first, so that their error line
// tells what happened; this one stops a program that kept waiting all the
// same. Three seconds later, so that a program slowed by a busy machine
// still reaches its own limit first.
int idle_backstop() { return net_timeout + 3; }

// The deadline is velmor's own, so that the failure names it; curl's
// --max-time, a second later, stops a curl that outlived it all the same.
std::string curl_deadline() { return std::to_string(static_cast<long long>(net_deadline) + 1); }

// "-q", which must come first, keeps curl from reading the user's .curlrc,
// which could take --fail away or send the body elsewhere. An address is
// taken literally (no {a,b} or [1-9] ranges) and only over http or https,
// redirections included. It fails after the network timeout: a connection
// not made, or a transfer that delivered no byte (less than 1 byte a
// second) for that long. An HTTP error status fails too (--fail), and "--"
// keeps an address from being read as an option. The body comes on
// standard output as it arrives (-N), so that a slow but steady transfer is
// never taken for a stalled one.
std::vector<std::string> curl_command(const char* address, bool follow_redirections) {
  std::string timeout = std::to_string(net_timeout);
  std::vector<std::string> args = {"curl", "-q", "--globoff", "--proto", "=http,https", "--proto-redir",
                                   "=http,https", "-sS", "-N", "--fail", "--connect-timeout", timeout,
                                   "--speed-limit", "1", "--speed-time", timeout, "--max-time",
                                   curl_deadline()};
  if (follow_redirections) args.push_back("-L");
  args.insert(args.end(), {"--", address});
  return args;
}

// No .wgetrc either, and one attempt, not twenty; wget fails on an error
// status by itself. wget speaks no local scheme (file: is unsupported), but
// it has no option to refuse a redirection to ftp.
std::vector<std::string> wget_command(const char* address) {
  return {"wget", "--no-config", "-nv", "--tries=1", "--timeout=" + std::to_string(net_timeout),
          "-O", "-", "--", address};
}

// A scheme, as RFC 3986 spells it, before the first ":"; "host:8080" is a
// host and a port, as both programs read it.
std::string_view scheme_of(std::string_view address) {
  size_t colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(address[0])))
    return {};
  std::string_view scheme = address.substr(0, colon);
  for (char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  std::string_view rest = address.substr(colon + 1);
  size_t digits = 0;
  while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
  bool port = digits > 0 && (digits == rest.size() || rest[digits] == '/' || rest[digits] == '?' ||
                             rest[digits] == '#');
  return port ? std::string_view{} : scheme;
}

bool same_word(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == y;
         });
}

bool refused(const char* address) {
  if (is_web_address(address)) return false;
  write_error("Error: " + std::string(address) + " is not an http or https address; nothing was fetched.\n");
  return true;
}

// When the whole download must be over.
std::chrono::steady_clock::time_point deadline_from_now() {
  return std::chrono::steady_clock::now() + std::chrono::seconds(net_deadline);
}

// wget -nv says nothing of a transfer that broke off; its status tells.
const char* wget_status_meaning(int status) {
  static const char* const meanings[] = {
      "",  // 0: success
      "generic error", "parse error", "file I/O error", "network failure", "SSL verification failure",
      "authentication failure", "protocol error", "the server answered with an error"};
  return status > 0 && status < static_cast<int>(std::size(meanings)) ? meanings[status] : "";
}

// Why an attempt failed: the program's own error lines, each marked with
// its name, or what became of it when it said nothing.
std::string reason(const std::string& program, const ProgramRun& run) {
  std::string text;
  std::string_view errors = run.errors;
  std::string mark = program + ": ";
  while (!errors.empty()) {
    size_t end = errors.find('\n');
    std::string_view line = errors.substr(0, end);
    errors = end == std::string_view::npos ? "" : errors.substr(end + 1);
    if (line.empty()) continue;
    if (line.compare(0, mark.size(), mark) != 0) text += mark;
    text.append(line) += '\n';
  }
  if (!text.empty() && run.end == ProgramRun::End::exited) return text;
  if (run.end == ProgramRun::End::overdue)
    return text + mark + "stopped at the download deadline of " + std::to_string(net_deadline) + " seconds\n";
  text += mark + describe(run);
  if (program == "wget" && run.end == ProgramRun::End::exited && *wget_status_meaning(run.status))
    text += std::string(" (") + wget_status_meaning(run.status) + ")";
  return text + "\n";
}

void tell_unsaved(const char* path, int error) {
  write_error("Error: cannot save " + std::string(path) + ": " + std::strerror(error) + ".\n");
}

void tell_too_large(const char* address, std::uint64_t limit) {
  write_error("Error: " + std::string(address) + " is larger than the limit of " + std::to_string(limit) +
              " bytes; nothing of it was kept.\n");
}

// Writes what arrives into the file, refusing the first byte past the limit.
class FileWriter {
 public:
  FileWriter(int fd, std::uint64_t limit) : fd_(fd), limit_(limit) {}

  bool operator()(std::string_view piece) {
    received_ += piece.size();
    if (received_ > limit_) return false;
    while (!piece.empty()) {
      ssize_t n = write(fd_, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_write_ = errno;
        return false;
      }
      piece.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  bool too_large() const { return received_ > limit_; }
  int failed_write() const { return failed_write_; }

 private:
  int fd_;
  std::uint64_t limit_;
  std::uint64_t received_ = 0;
  int failed_write_ = 0;
};

// A failed attempt may have left part of a body; the next one starts afresh.
bool empty_file(int fd) { return ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0; }

}  // namespace

bool is_web_address(std::string_view address) {
  std::string_view scheme = scheme_of(address);
  return scheme.empty() ? address.find("://") == std::string_view::npos
                        : same_word(scheme, "http") || same_word(scheme, "https");
}

// The file arrives in a temporary file beside the path and takes its name
// only when complete, so a failed or interrupted download leaves nothing
// behind. A body over the limit fails at once: the other program would
// fetch the same body.
int download_file_to_path(const char* address, const char* path, std::uint64_t max_bytes) {
  if (refused(address)) return 1;
  InterruptGuard guard;
  auto deadline = deadline_from_now();
  TempBeside temp(path);
  if (!temp.ok()) {
    tell_unsaved(path, errno);
    return 1;
  }
  std::string reasons;
  for (const std::vector<std::string>& args : {curl_command(address, true), wget_command(address)}) {
    if (!empty_file(temp.fd())) {
      tell_unsaved(path, errno);
      return 1;
    }
    FileWriter writer(temp.fd(), max_bytes);
    OutputSink sink = std::ref(writer);
    ProgramRun run = run_program(args, {.output = &sink, .idle_timeout = idle_backstop(), .deadline = deadline});
    if (writer.too_large()) {
      tell_too_large(address, max_bytes);
      return 1;
    }
    if (writer.failed_write() != 0) {
      tell_unsaved(path, writer.failed_write());
      return 1;
    }
    if (run.ok()) {
      if (temp.commit()) return 0;
      tell_unsaved(path, errno);
      return 1;
    }
    reasons += reason(args[0], run);
    if (run.end == ProgramRun::End::overdue) break;  // no time is left for the other program
  }
  write_error(reasons);
  return 1;
}

// curl alone, and no redirections followed: this text is never saved, and
// at most one byte past the limit is ever held.
bool download_text(const char* address, size_t max_bytes, std::string& text) {
  text.clear();
  if (refused(address)) return false;
  InterruptGuard guard;
  OutputSink sink = capped_sink(text, max_bytes);
  ProgramRun run = run_program(curl_command(address, false),
                               {.output = &sink, .idle_timeout = idle_backstop(), .deadline = deadline_from_now()});
  if (text.size() > max_bytes) {
    text.clear();
    tell_too_large(address, max_bytes);
    return false;
  }
  if (!run.ok()) {
    text.clear();
    write_error(reason("curl", run));
    return false;
  }
  return true;
}

}  // namespace velmor
