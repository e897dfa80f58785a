// Each check says what ryn would do with the file, in the terms of the file:
// the name it would refuse, the version it would record, the code it would
// run and whether the interpreter's own lexer takes that code.
#include "repo/check.hpp"

#include <algorithm>
#include <cstdio>

#include "interp/interp.hpp"
#include "pkg/pkg.hpp"

namespace velmor::repo {

namespace {

// Compared with the whole line, so a trailing blank or carriage return stops a line from being the
// marker; collect_code reports such near misses.
constexpr const char* MARKER = "velmor:";
constexpr const char* VERSION_KEY = "version:";
// The length of VERSION_KEY without its terminator, to be changed together with it. It is also the
// index of the character after the colon, which version_fault inspects.
constexpr size_t VERSION_KEY_SIZE = 8;

struct Line {
  int number;
  std::string text;
};

// Numbers lines from 1 and drops only the line feed, so a carriage return stays in the text for
// the later checks to see. "a\n\nb\n" gives 1 "a", 2 "" and 3 "b": the final line feed opens no
// fourth line, and empty content gives no lines.
std::vector<Line> split_lines(const std::string& content) {
  std::vector<Line> lines;
  size_t start = 0;
  for (int number = 1; start < content.size(); ++number) {
    size_t end = std::min(content.find('\n', start), content.size());
    lines.push_back({number, content.substr(start, end - start)});
    start = end + 1;
  }
  return lines;
}

// Only a "#" in the first column makes a comment. A line holding just a carriage return is not
// empty here, so after the marker it counts as code.
bool skipped(const std::string& line) { return line.empty() || line[0] == '#'; }

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

// Why ryn would refuse the name, or empty when it takes it.
std::string name_fault(const std::string& name) {
  // The empty name must be ruled out first, as name[0] is read below.
  if (name.empty()) return "the package name is empty";
  if (name.size() >= static_cast<size_t>(PACKAGE_NAME_SIZE))
    return "the package name has " + std::to_string(name.size()) + " bytes; ryn takes 1 to 63";
  if (name[0] == '.') return "the package name starts with '.'; ryn refuses it";
  if (!std::all_of(name.begin(), name.end(), is_name_byte))
    return "the package name holds a byte other than a letter, a digit, '_', '-' or '.'; ryn refuses it";
  return "";
}

std::string shown(const std::string& text) {
  std::string out = "\"";
  // Read as unsigned, so that bytes from 0x80 up, as in UTF-8 text, pass through unchanged instead
  // of comparing as negative. A tab comes out as \x09.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  // The second search cannot fail, since a byte that is no blank was found above. For " 1.2 "
  // first is 1 and the last such byte is at 3, giving three bytes.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool has_control(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// Why the recorded version differs from the written one, or empty when it
// does not.
std::string version_fault(const std::string& line, const std::string& recorded, const std::string& meant) {
  // The order of these cases picks the reason given, and the first match wins. The first two come
  // before the comparison, so they are reported even when both texts agree.
  if (has_control(meant)) return "ryn records each control character as \"?\"";
  if (meant.empty()) return "the version is empty";
  if (recorded == meant) return "";
  if (meant.find('|') != std::string::npos) return "ryn ends the version before its '|'";
  // Comes before the length case, because a skipped character also shortens the result:
  // "version:1.0" is recorded as ".0", and blaming the 31-byte limit would mislead.
  if (line.size() > VERSION_KEY_SIZE && line[VERSION_KEY_SIZE] != ' ' && line[VERSION_KEY_SIZE] != '\t')
    return "ryn skips the character after the colon: write one blank after \"version:\"";
  if (recorded.size() < meant.size()) return "ryn keeps 31 bytes of a version";
  // back() needs a byte to read: meant is not empty here and recorded is at least as long.
  if (recorded.back() == ' ' || recorded.back() == '\t') return "ryn keeps the blanks after the version";
  return "ryn skips only one blank after the colon";
}

void check_version(const std::vector<Line>& lines, PackageReport& report) {
  const Line* last = nullptr;
  for (const Line& line : lines) {
    if (line.text.compare(0, VERSION_KEY_SIZE, VERSION_KEY) != 0) continue;
    // Two lines that record the same version draw no remark. With 1.0, 1.0 and 2.0 only the second
    // line is reported, as overridden by the third.
    if (last && recorded_version(last->text) != recorded_version(line.text))
      report.findings.push_back({last->number, false, "this version line is overridden by line " +
                                                          std::to_string(line.number) + ": the last one counts"});
    last = &line;
  }
  if (!last) {
    report.version = DEFAULT_VERSION;
    report.findings.push_back({0, false, "no version line: ryn records the version 1.0.0"});
    return;
  }
  report.version = recorded_version(last->text);
  // The carriage return of a CR LF line is dropped, not meant.
  std::string_view text = last->text;
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  // The matched key guarantees eight bytes, and its last one is a colon, so dropping the carriage
  // return never cuts into it and substr stays in range.
  std::string meant = trimmed(std::string(text.substr(VERSION_KEY_SIZE)));
  std::string fault = version_fault(last->text, report.version, meant);
  if (fault.empty()) return;
  std::string written = report.version == meant ? "" : ", not " + shown(meant);
  report.findings.push_back(
      {last->number, true, "ryn records the version " + shown(report.version) + written + ": " + fault});
}

// The code text exactly as the package file reader builds it, with the file
// line each code line came from.
struct Code {
  bool has_marker = false;
  std::string text;
  // One entry for each line feed in text: entry k is the file line of code line k + 1.
  std::vector<int> file_lines;
};

Code collect_code(const std::vector<Line>& lines, PackageReport& report) {
  Code code;
  for (const Line& line : lines) {
    // Tested before the skip, so an overlong comment is reported too.
    if (line.text.size() > static_cast<size_t>(STATE_LINE_SIZE - 1))
      report.findings.push_back({line.number, true, "the line has " + std::to_string(line.text.size()) +
                                                        " bytes; ryn reads 1023 at a time and splits it"});
    if (skipped(line.text)) continue;
    // A repeated marker line also lands here and is left out of the code.
    if (line.text == MARKER) {
      code.has_marker = true;
    } else if (code.has_marker) {
      code.text += line.text + "\n";
      code.file_lines.push_back(line.number);
    } else if (trimmed(line.text.substr(0, line.text.find('\r'))) == MARKER) {
      report.findings.push_back({line.number, true,
                                 "this line is not the marker: the marker is exactly \"velmor:\", with no blank and "
                                 "no carriage return"});
    }
  }
  return code;
}

size_t count_lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// The interpreter's own lexer reads the code after its header line, as a run
// would; its error is the line velmor would print.
void check_tokens(const Code& code, PackageReport& report) {
  std::string working = strip_config(code.text.c_str());
  size_t header_lines = count_lines(code.text) - count_lines(working);
  try {
    tokenize(working.c_str());
  } catch (const ScriptError& e) {
    size_t index = std::min(static_cast<size_t>(std::max(e.line, 1)) - 1 + header_lines, code.file_lines.size() - 1);
    std::string message = error_line(e);
    message.pop_back();
    report.findings.push_back({code.file_lines[index], true, "the code does not tokenize: " + message});
  }
  // The lexer leaves its result in this shared list, so it is emptied after success and error
  // alike, before the next package is checked.
  tokens.clear();
}

void check_code(const std::vector<Line>& lines, PackageReport& report) {
  Code code = collect_code(lines, report);
  if (!code.has_marker) {
    report.findings.push_back({0, true, "no \"velmor:\" marker line: installing runs nothing"});
    return;
  }
  if (code.text.empty()) {
    report.findings.push_back({0, false, "no code after the marker: installing runs nothing"});
    return;
  }
  if (code.text.size() > static_cast<size_t>(MAX_PACKAGE_CODE)) {
    report.findings.push_back({0, true, "the code has " + std::to_string(code.text.size()) +
                                            " bytes with its line feeds; a package may carry 40959"});
    return;
  }
  // Reached only with code that is neither empty nor over the limit.
  check_tokens(code, report);
}

std::string first_comment(const std::vector<Line>& lines) {
  for (const Line& line : lines)
    if (!line.text.empty() && line.text[0] == '#') return trimmed(line.text.substr(1));
  // A bare "#" as first comment also gives an empty summary; later comments are not tried.
  return "";
}

std::string html(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      // Each input byte is handled once, so the "&" of an inserted entity is not escaped again.
      // The quote matters because index_page puts the file name inside an href attribute.
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

bool PackageReport::ok() const {
  return std::none_of(findings.begin(), findings.end(), [](const Finding& f) { return f.fatal; });
}

PackageReport check_package(const std::string& file, const std::string& content) {
  PackageReport report;
  report.file = file;
  // Expects the four-byte extension to be present. A file named just ".vlp" gives an empty name,
  // which name_fault reports.
  report.name = file.substr(0, file.size() - 4);
  std::string fault = name_fault(report.name);
  if (!fault.empty()) report.findings.push_back({0, true, fault});
  std::vector<Line> lines = split_lines(content);
  report.summary = first_comment(lines);
  check_version(lines, report);
  check_code(lines, report);
  std::stable_sort(report.findings.begin(), report.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return report;
}

std::string index_page(const std::vector<PackageReport>& packages) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Velmor packages</title>\n</head>\n<body>\n<h1>Velmor packages</h1>\n"
      "<p>Install one with <code>velmor ryn install NAME</code> after adding this address with "
      "<code>velmor rym mirror URL</code>.</p>\n<table>\n"
      "<tr><th>package</th><th>version</th><th>description</th></tr>\n";
  for (const PackageReport& p : packages) {
    // Rows keep the order of the given reports, so the caller decides the sorting.
    if (!p.ok()) continue;
    page += "<tr><td><a href=\"" + html(p.file) + "\">" + html(p.name) + "</a></td><td>" + html(p.version) +
            "</td><td>" + html(p.summary) + "</td></tr>\n";
  }
  return page + "</table>\n</body>\n</html>\n";
}

}  // namespace velmor::repo
