/*
 * Decides which diagnostics an editor sees for a document. The URI becomes a path, the path's
 * directory leads to a settings file, and that file either filters the findings by rule or, when
 * it cannot be used, puts a single fault in their place. Nothing is cached, so the settings are
 * looked up again at each call.
 */
#include "lsp/settings.hpp"

#include "lint/config.hpp"
#include "lint/lint.hpp"
#include "lsp/diagnostics.hpp"
#include "lsp/edition.hpp"
#include "lsp/position.hpp"

namespace velmor::lsp {

using nlohmann::json;

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The one diagnostic that takes the place of the findings.
json settings_fault(const Document& document, const std::string& message) {
  // The largest column is turned into an offset and back, so the range ends at a real position and
  // not at that number.
  Position end = document.position_of(document.offset_of({0, std::numeric_limits<long>::max()}));
  return {{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", as_json(end)}}},
          {"severity", 1},
          {"source", "velmor-lint"},
          {"message", message}};
}

}  // namespace

std::string path_of_uri(const std::string& uri) {
  constexpr std::string_view scheme = "file://";
  if (!uri.starts_with(scheme)) return "";
  std::string_view rest = std::string_view(uri).substr(scheme.size());
  if (rest.starts_with("localhost/")) rest.remove_prefix(9);  // the one host a local file may name
  if (!rest.starts_with('/')) return "";
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    // Tested before decoding, so an escaped %3F or %23 stays in the path.
    if (c == '?' || c == '#') break;  // a query or fragment is no part of the path
    if (c == '%') {
      // Both digits must lie inside the text. "%20" gives 2 * 16 + 0 = 32, a space, and i moves
      // over the two digits.
      int high = i + 2 < rest.size() ? hex_digit(rest[i + 1]) : -1;
      int low = high < 0 ? -1 : hex_digit(rest[i + 2]);
      if (low < 0) return "";
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (c == '\0') return "";  // no path holds one
    path += c;
  }
  return path;
}

Shown shown_for(const std::string& uri, const Document& document) {
  Shown s;
  std::string path = path_of_uri(uri);
  // The directory keeps its closing slash: "/a/b" gives "/a/".
  std::string found = path.empty() ? "" : lint::find_config(path.substr(0, path.rfind('/') + 1));
  if (found.empty()) return s;
  s.config.path = found;
  std::string why;
  if (!lint::read_config(s.config, why)) {
    s.fault = settings_fault(document, why);
  } else if (!s.config.edition.empty() && s.config.edition != lint::edition_name()) {
    s.fault = settings_fault(document, found + ":" + std::to_string(s.config.edition_line) + ": " +
                                           other_server_note(s.config.edition));
  }
  return s;
}

json diagnostics_for(const std::string& uri, const Document& document) {
  Shown s = shown_for(uri, document);
  // A fault is returned before the document is checked at all.
  if (!s.fault.is_null()) return json::array({s.fault});
  json kept = json::array();
  for (json& d : diagnostics_of(document)) {
    // The one diagnostic of a text too large to read has no rule.
    std::string rule = d.value("code", "");
    if (rule.empty() || s.shows(rule)) kept.push_back(std::move(d));
  }
  return kept;
}

}  // namespace velmor::lsp
