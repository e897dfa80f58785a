// FILE:LINE:COLUMN: warning: MESSAGE [rule], the form that editors' error
// lists read; or one JSON object per line.
#include "lint/report.hpp"

namespace velmor::lint {

namespace {

const char* severity_name(Severity s) { return s == Severity::error ? "error" : "warning"; }

// The length of the UTF-8 sequence starting at s[i], or 0 when it is not one.
size_t utf8_length(const std::string& s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  return n;
}

// A JSON string. Messages may quote a byte that is no UTF-8 (an unknown
// character) and file names may hold any byte; such a byte becomes U+FFFD.
std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (size_t n = utf8_length(s, i)) {
      out.append(s, i, n);
      i += n - 1;
    } else {
      out += "\\ufffd";
    }
  }
  return out + "\"";
}

// ", "fix": {...}" for a finding that has one, else "".
std::string json_fix(const Fix& fix) {
  if (fix.edits.empty()) return "";
  std::string out = ", \"fix\": {\"title\": " + json_string(fix.title) + ", \"edits\": [";
  for (const Edit& e : fix.edits) {
    char place[128];
    std::snprintf(place, sizeof place, "{\"line\": %d, \"column\": %d, \"end_line\": %d, \"end_column\": %d, ",
                  e.line, e.column, e.end_line, e.end_column);
    out += (&e == &fix.edits.front() ? "" : ", ") + std::string(place) + "\"text\": " + json_string(e.text) + "}";
  }
  return out + "]}";
}

}  // namespace

void write_finding(std::FILE* out, Format format, const std::string& file, const Finding& f) {
  if (format == Format::text) {
    std::fprintf(out, "%s:%d:%d: %s: %s [%s]\n", file.c_str(), f.line, f.column, severity_name(f.severity),
                 f.message.c_str(), f.rule);
    return;
  }
  std::fprintf(out, "{\"file\": %s, \"line\": %d, \"column\": %d, \"severity\": \"%s\", \"rule\": \"%s\", "
               "\"message\": %s%s}\n",
               json_string(file).c_str(), f.line, f.column, severity_name(f.severity), f.rule,
               json_string(f.message).c_str(), json_fix(f.fix).c_str());
}

}  // namespace velmor::lint
