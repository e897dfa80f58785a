// velmor-lsp's server driven through one editor session per input: a
// document made of the dictionary's words, non-ASCII and astral characters
// and line ends, then incremental edits (ranges in and out of the text,
// inverted, inside a surrogate pair), requests of every kind at positions in
// and out of range, and raw framed bytes. Besides memory faults it looks for
// an answer that is no JSON or lacks its request's id, a range outside the
// document or ending before it starts, edits of one answer that overlap, a
// document that differs from a plain UTF-16 model of the same edits, and any
// sign that the script ran.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "interp/interp.hpp"
#include "lsp/framing.hpp"
#include "lsp/server.hpp"

namespace {

using nlohmann::json;

// The document of a session: an unsaved buffer, or a file in a folder that
// holds no velmor-lint.toml, nor does any folder above it.
std::string URI;
constexpr const char* uris[] = {"untitled:fuzz.vlm", "file:///velmor-fuzz%20none/s%C3%A9.vlm"};

[[noreturn]] void fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "velmor fuzz check failed: %s\n%s\n", what, detail.c_str());
  std::abort();
}

void require(bool ok, const char* what, const std::string& detail = "") {
  if (!ok) fail(what, detail);
}

// The words of velmor.dict, each value unescaped.
std::vector<std::string> dictionary;

void read_dictionary() {
  std::ifstream in(VELMOR_FUZZ_DICT);
  std::string line;
  while (std::getline(in, line)) {
    size_t open = line.find('"'), close = line.rfind('"');
    if (line.starts_with('#') || open == std::string::npos || close <= open) continue;
    std::string word;
    for (size_t i = open + 1; i < close; ++i) {
      if (line[i] == '\\' && i + 1 < close && line[i + 1] == 'x' && i + 3 < close) {
        word += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else if (line[i] == '\\' && i + 1 < close) {
        word += line[++i];
      } else {
        word += line[i];
      }
    }
    dictionary.push_back(word);
  }
  require(!dictionary.empty(), "the dictionary has no words", VELMOR_FUZZ_DICT);
}

// The reference model of a document: its text in UTF-16, edited as the
// protocol says, with a column past a line's end at that end, a line past
// the last at the text's end, a column inside a surrogate pair after the
// pair and an inverted range turned round.
std::u16string utf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    char32_t code = n == 1 ? c : c & (0x3F >> (n - 1));
    for (size_t k = 1; k < n && i + k < text.size(); ++k) code = code << 6 | (text[i + k] & 0x3F);
    i += n;
    if (code >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

std::string utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool low_surrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

struct Model {
  std::u16string text;

  // Lines end at LF, CR LF or a CR alone.
  std::vector<size_t> line_starts() const {
    std::vector<size_t> starts = {0};
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')))
        starts.push_back(i + 1);
    return starts;
  }
  // A line's UTF-16 length, its line end left out.
  size_t line_length(size_t start) const {
    size_t end = text.find_first_of(u"\r\n", start);
    return (end == std::u16string::npos ? text.size() : end) - start;
  }
  size_t index(long long line, long long character) const {
    std::vector<size_t> starts = line_starts();
    if (line < 0) return 0;
    if (line >= static_cast<long long>(starts.size())) return text.size();
    size_t start = starts[static_cast<size_t>(line)], length = line_length(start);
    size_t column = character < 0 ? 0 : std::min<unsigned long long>(character, length);
    size_t at = start + column;
    if (at > start && at < text.size() && low_surrogate(text[at])) ++at;
    return at;
  }
  void replace(size_t from, size_t to, const std::u16string& with) {
    if (to < from) std::swap(from, to);
    text.replace(from, to - from, with);
  }

  // The UTF-16 index of a position the server answered, which must stand
  // in the text, on a character's boundary.
  size_t answered(const json& position, const std::string& where) const {
    require(position.at("line").is_number_integer() && position.at("character").is_number_integer(),
            "a position that is not two integers", where);
    long long line = position["line"].get<long long>(), character = position["character"].get<long long>();
    std::vector<size_t> starts = line_starts();
    require(line >= 0 && line < static_cast<long long>(starts.size()), "a position on no line of the document",
            where);
    size_t start = starts[static_cast<size_t>(line)];
    require(character >= 0 && static_cast<size_t>(character) <= line_length(start),
            "a position past the end of its line", where);
    size_t at = start + static_cast<size_t>(character);
    require(!(at > start && low_surrogate(text[at])), "a position inside a surrogate pair", where);
    return at;
  }
};

bool is_position(const json& j) { return j.is_object() && j.contains("line") && j.contains("character"); }

// Every position and range of an answer lies in the model's text, each
// range from its start to its end.
void check_places(const Model& model, const json& j, const std::string& where) {
  if (is_position(j)) {
    model.answered(j, where);
    return;
  }
  if (j.is_object() && j.contains("start") && j.contains("end") && is_position(j["start"]) && is_position(j["end"]))
    require(model.answered(j["start"], where) <= model.answered(j["end"], where), "a range that ends before it starts",
            where);
  if (j.is_structured())
    for (const json& part : j) check_places(model, part, where);
}

bool is_name(const std::u16string& s) {
  if (s.empty() || (s[0] >= u'0' && s[0] <= u'9')) return false;
  return std::all_of(s.begin(), s.end(), [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
  });
}

struct Replacement {
  size_t from, to, order;
  std::u16string text;
  json edit;  // as answered
};

// The edits of one answer as the model's replacements, in the order that
// applies them one after the other (the last in the text first, and of two
// insertions at one place the later one first); they must lie in the text
// and not overlap.
std::vector<Replacement> edits_of(const Model& model, const json& edits, const std::string& where) {
  std::vector<Replacement> list;
  for (const json& e : edits)
    list.push_back({model.answered(e.at("range").at("start"), where), model.answered(e["range"].at("end"), where),
                    list.size(), utf16(e.at("newText").get<std::string>()), e});
  for (const Replacement& r : list) require(r.from <= r.to, "an edit that ends before it starts", where);
  std::sort(list.begin(), list.end(), [](const Replacement& a, const Replacement& b) {
    return a.from != b.from ? a.from > b.from : a.order > b.order;
  });
  for (size_t k = 1; k < list.size(); ++k)
    require(list[k].to <= list[k - 1].from, "edits of one answer that overlap", where);
  return list;
}

class Session {
 public:
  Session() : out_(open_memstream(&buffer_, &size_)), server_(out_) { require(out_ != nullptr, "open_memstream"); }
  ~Session() {
    std::fclose(out_);
    std::free(buffer_);
  }

  velmor::lsp::Server& server() { return server_; }
  Model model;

  // The messages the server wrote since the last call, each read as JSON.
  std::vector<json> written() {
    std::fflush(out_);
    std::vector<json> messages;
    std::string_view rest(buffer_ + seen_, size_ - seen_);
    seen_ = size_;
    while (!rest.empty()) {
      constexpr std::string_view head = "Content-Length: ";
      require(rest.starts_with(head), "a message without its header", std::string(rest.substr(0, 80)));
      size_t end = rest.find("\r\n\r\n");
      require(end != std::string_view::npos, "a header without its end");
      size_t length = std::stoul(std::string(rest.substr(head.size(), end - head.size())));
      require(rest.size() >= end + 4 + length, "a message shorter than its Content-Length");
      std::string body(rest.substr(end + 4, length));
      rest.remove_prefix(end + 4 + length);
      json message = json::parse(body, nullptr, false);
      require(!message.is_discarded(), "a message that is no JSON", body);
      require(message.value("jsonrpc", "") == "2.0", "a message without \"jsonrpc\": \"2.0\"", body);
      messages.push_back(std::move(message));
    }
    return messages;
  }

  // Diagnostics published for the document lie in it as the model has it.
  void check_notifications(const std::vector<json>& messages) {
    for (const json& m : messages)
      if (m.value("method", "") == "textDocument/publishDiagnostics" && m.at("params").value("uri", "") == URI)
        check_places(model, m["params"]["diagnostics"], m.dump());
  }

  void notify(const std::string& method, json params) {
    server_.handle(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}.dump());
    std::vector<json> messages = written();
    for (const json& m : messages) require(!m.contains("id"), "an answer to a notification", m.dump());
    check_notifications(messages);
  }

  // The one answer to a request, with its id.
  json request(const std::string& method, json params, const json& id) {
    server_.handle(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}}.dump());
    std::vector<json> messages = written();
    check_notifications(messages);
    json answer;
    for (json& m : messages) {
      if (!m.contains("id")) continue;
      require(answer.is_null(), "two answers to one request", m.dump());
      require(m["id"] == id, "an answer with another request's id", m.dump() + " for " + id.dump());
      require(m.contains("result") != m.contains("error"), "an answer with neither or both of result and error",
              m.dump());
      answer = std::move(m);
    }
    require(!answer.is_null(), "a request without an answer", method);
    return answer;
  }

  void check_document() {
    const velmor::lsp::Document* document = server_.document(URI);
    require(document != nullptr, "the document is not open");
    require(document->text() == utf8(model.text), "the document differs from the model of its edits",
            json{{"server", document->text()}, {"model", utf8(model.text)}}.dump(-1, ' ', false,
                                                                                  json::error_handler_t::replace));
  }

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0, seen_ = 0;
  std::FILE* out_;
  velmor::lsp::Server server_;
};

// A piece of script: a dictionary word, or what makes columns and lines
// hard to count.
std::string piece(FuzzedDataProvider& in) {
  static const char* const hard[] = {" ",  "\n", "\r\n", "\r", "é", "😀", "中", "\t", "sg<nel>\n", "\"", ";\n", "x",
                                     "# velmor-lint: disable=unused-variable\n", "# velmor-lint: disable="};
  constexpr size_t hard_count = sizeof hard / sizeof *hard;
  size_t pick = in.ConsumeIntegralInRange<size_t>(0, dictionary.size() + hard_count + 1);
  if (pick < dictionary.size()) return dictionary[pick];
  if (pick < dictionary.size() + hard_count) return hard[pick - dictionary.size()];
  if (pick == dictionary.size() + hard_count) return std::string(1, '\0');
  // A few plain bytes of ASCII, as typed.
  std::string typed = in.ConsumeRandomLengthString(6);
  for (char& c : typed) c = static_cast<char>(0x20 + (static_cast<unsigned char>(c) % 0x5F));
  return typed;
}

std::string text(FuzzedDataProvider& in, size_t most) {
  std::string out;
  for (size_t n = in.ConsumeIntegralInRange<size_t>(0, most); n > 0 && in.remaining_bytes() > 0; --n) out += piece(in);
  return out;
}

// A line or a column, mostly near the text, sometimes far off.
long long coordinate(FuzzedDataProvider& in, size_t near) {
  switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0: return -in.ConsumeIntegralInRange<long long>(1, 3);
    case 1: return std::numeric_limits<long long>::max();
    case 2: return std::numeric_limits<long long>::min();
    default: return in.ConsumeIntegralInRange<long long>(0, static_cast<long long>(near) + 3);
  }
}

// A position of a request: mostly two integers, sometimes what no client
// should send.
json request_coordinate(FuzzedDataProvider& in, size_t near) {
  switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0: return 1.5;
    case 1: return 1e300;
    case 2: return std::numeric_limits<unsigned long long>::max();
    case 3: return "1";
    default: return coordinate(in, near);
  }
}

size_t longest_line(const Model& m) {
  size_t most = 0;
  for (size_t start : m.line_starts()) most = std::max(most, m.line_length(start));
  return most;
}

json position(FuzzedDataProvider& in, const Model& m, bool odd) {
  size_t lines = m.line_starts().size(), columns = longest_line(m);
  if (odd) return {{"line", request_coordinate(in, lines)}, {"character", request_coordinate(in, columns)}};
  return {{"line", coordinate(in, lines)}, {"character", coordinate(in, columns)}};
}

json range(const json& start, const json& end) { return {{"start", start}, {"end", end}}; }

// The model's index of a position the harness sent (integers only; one
// beyond a signed 64-bit number is past any text as well).
size_t sent_index(const Model& m, const json& p) {
  auto number = [](const json& n) {
    return n.is_number_unsigned() && n.get<unsigned long long>() > std::numeric_limits<long long>::max()
               ? std::numeric_limits<long long>::max()
               : n.get<long long>();
  };
  return m.index(number(p["line"]), number(p["character"]));
}

void open_document(Session& s, FuzzedDataProvider& in, int version) {
  std::string initial = text(in, 40);
  s.model.text = utf16(initial);
  s.notify("textDocument/didOpen",
           {{"textDocument", {{"uri", URI}, {"languageId", "velmor"}, {"version", version}, {"text", initial}}}});
  s.check_document();
}

// One didChange of one to three changes, applied to the model as well.
void change(Session& s, FuzzedDataProvider& in, int version) {
  json changes = json::array();
  for (int n = in.ConsumeIntegralInRange(1, 3); n > 0; --n) {
    std::string with = text(in, 4);
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
      changes.push_back({{"text", with}});
      s.model.text = utf16(with);
      continue;
    }
    json from = position(in, s.model, false), to = in.ConsumeBool() ? from : position(in, s.model, false);
    changes.push_back({{"range", range(from, to)}, {"text", with}});
    s.model.replace(sent_index(s.model, from), sent_index(s.model, to), utf16(with));
  }
  s.notify("textDocument/didChange",
           {{"textDocument", {{"uri", URI}, {"version", version}}}, {"contentChanges", changes}});
  s.check_document();
}

// A rename's or a quick fix's edits: they lie in the text and do not
// overlap; when `apply`, the editor then applies them, as a change the
// model makes too.
void edits_answered(Session& s, const json& changes, bool renaming, bool apply, int& version) {
  if (!changes.is_object()) return;
  for (const auto& [uri, edits] : changes.items()) {
    require(uri == URI, "edits of another document", changes.dump());
    std::vector<Replacement> list = edits_of(s.model, edits, edits.dump());
    if (renaming && !list.empty()) {
      // Every edit replaces one and the same name.
      std::u16string old = s.model.text.substr(list[0].from, list[0].to - list[0].from);
      require(is_name(old), "a rename of what is no name", edits.dump());
      for (const Replacement& r : list)
        require(s.model.text.compare(r.from, r.to - r.from, old) == 0 && r.text == list[0].text,
                "a rename's edits that change different words", edits.dump());
    }
    if (!apply) continue;
    // Sent in that order, each range still stands where it was.
    json sent = json::array();
    for (const Replacement& r : list) sent.push_back({{"range", r.edit["range"]}, {"text", r.edit["newText"]}});
    for (const Replacement& r : list) s.model.replace(r.from, r.to, r.text);
    s.notify("textDocument/didChange",
             {{"textDocument", {{"uri", URI}, {"version", ++version}}}, {"contentChanges", sent}});
    s.check_document();
  }
}

void ask(Session& s, FuzzedDataProvider& in, long long id, int& version) {
  static const char* const methods[] = {"hover",          "completion",    "definition", "references",
                                        "documentSymbol", "prepareRename", "rename",     "codeAction"};
  std::string method = methods[in.ConsumeIntegralInRange<size_t>(0, std::size(methods) - 1)];
  bool odd = in.ConsumeIntegralInRange(0, 7) == 0;
  bool elsewhere = in.ConsumeIntegralInRange(0, 15) == 0;  // a document never opened
  json params = {{"textDocument", {{"uri", elsewhere ? "untitled:closed.vlm" : URI}}}};
  json at = position(in, s.model, odd);
  if (method == "codeAction") {
    json context = {{"diagnostics", json::array()}};
    if (in.ConsumeIntegralInRange(0, 3) == 0) context["only"] = json::array({in.ConsumeBool() ? "quickfix" : "source"});
    // Often the whole text, which meets every finding with a fix.
    json whole = range({{"line", 0}, {"character", 0}}, {{"line", s.model.line_starts().size()}, {"character", 0}});
    params["range"] = in.ConsumeBool() ? whole : range(at, in.ConsumeBool() ? at : position(in, s.model, odd));
    params["context"] = context;
  } else if (method != "documentSymbol") {
    params["position"] = at;
  }
  if (method == "references") params["context"] = {{"includeDeclaration", in.ConsumeBool()}};
  if (method == "rename") params["newName"] = in.ConsumeBool() ? text(in, 2) : "renamed_" + std::to_string(id);
  json request_id = in.ConsumeBool() ? json(id) : json("r" + std::to_string(id));
  json answer = s.request("textDocument/" + method, params, request_id);
  if (!answer.contains("result")) return;
  const json& result = answer["result"];
  check_places(s.model, result, method + " " + answer.dump());
  // A hover, a location or a symbol stands over a word: the name it is about.
  auto word_of = [&](const json& r) {
    size_t from = s.model.answered(r.at("start"), ""), to = s.model.answered(r.at("end"), "");
    return s.model.text.substr(from, to - from);
  };
  bool exact = at["line"].is_number_integer() && at["character"].is_number_integer();
  if (exact && !result.is_null() && (method == "hover" || method == "prepareRename")) {
    // The word answered is the one at the position.
    size_t p = sent_index(s.model, at);
    const json& r = result.at("range");
    require(s.model.answered(r["start"], "") <= p && p <= s.model.answered(r["end"], ""),
            "a word answered away from the position",
            answer.dump() + " at " + at.dump() + " in " + json(utf8(s.model.text)).dump());
    require(is_name(word_of(r)), "a hover or rename over no name", answer.dump());
  }
  if ((method == "definition" && !result.is_null()) || (method == "references" && result.is_array())) {
    for (const json& location : method == "definition" ? json::array({result}) : result)
      require(location.at("uri") == URI && is_name(word_of(location.at("range"))), "a location over no name",
              answer.dump() + " in " + json(utf8(s.model.text)).dump());
  }
  if (method == "documentSymbol")
    for (const json& symbol : result)
      require(utf8(word_of(symbol.at("selectionRange"))) == symbol.at("name"), "a symbol away from its name",
              answer.dump() + " in " + json(utf8(s.model.text)).dump());
  if (method == "rename") edits_answered(s, result.at("changes"), true, in.ConsumeBool(), version);
  if (method == "codeAction" && !result.empty()) {
    // Each action's edits are for the text as it is; an editor applies one.
    for (const json& action : result) edits_answered(s, action.at("edit").at("changes"), false, false, version);
    size_t chosen = in.ConsumeIntegralInRange<size_t>(0, result.size());
    if (chosen < result.size()) edits_answered(s, result[chosen]["edit"]["changes"], false, true, version);
  }
}

// Raw bytes on the server's input, read as velmor-lsp's main reads them.
void raw(Session& s, FuzzedDataProvider& in) {
  std::string bytes = in.ConsumeBool() ? in.ConsumeRandomLengthString(256)
                                       : "Content-Length: " + std::to_string(in.ConsumeIntegralInRange(0, 40)) +
                                             "\r\n\r\n" + in.ConsumeRandomLengthString(64);
  std::FILE* input = fmemopen(bytes.data(), bytes.size(), "rb");
  if (bytes.empty() || !input) {
    if (input) std::fclose(input);
    return;
  }
  std::string body, why;
  for (bool more = true; more && !s.server().exited();) {
    switch (velmor::lsp::read_message(input, body, why)) {
      case velmor::lsp::Read::end: more = false; break;
      case velmor::lsp::Read::malformed: s.server().malformed(why); break;
      case velmor::lsp::Read::message: s.server().handle(body); break;
    }
  }
  std::fclose(input);
  s.written();  // each checked as JSON; what they asked is not known here
  // The bytes may have changed, closed or opened the document.
  if (const velmor::lsp::Document* d = s.server().document(URI)) s.model.text = utf16(d->text());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  read_dictionary();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  constexpr long budget = 1000;
  velmor::fuzz_steps_left = budget;
  URI = uris[in.ConsumeBool()];
  Session s;
  // Options that name this server's edition, or none, or another's.
  json params = {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", json::object()}};
  int options = in.ConsumeIntegralInRange(0, 15);
  if (options == 1) params["initializationOptions"] = {{"edition", "full"}};
  if (options == 2) params["initializationOptions"] = {{"edition", nullptr}};
  if (options == 3) params["initializationOptions"] = {{"edition", in.ConsumeBool() ? json("core") : json(2)}};
  json init = s.request("initialize", params, 0);
  if (options == 3) {
    require(init.contains("error"), "initialize for another edition answered", init.dump());
    json refused = s.request("textDocument/hover", {{"textDocument", {{"uri", URI}}}, {"position", {{"line", 0},
                                                    {"character", 0}}}}, 1);
    require(refused.contains("error"), "a server that refused to start answered", refused.dump());
    return 0;
  }
  require(init.contains("result"), "initialize refused", init.dump());
  s.notify("initialized", json::object());
  int version = 1;
  open_document(s, in, version);
  for (long long id = 1; in.remaining_bytes() > 0 && !s.server().exited(); ++id) {
    bool shut_down = s.server().exit_status() == 0;  // a raw shutdown
    bool open = s.server().document(URI) != nullptr;
    int op = in.ConsumeIntegralInRange(0, 15);
    if (shut_down || op == 15) {
      raw(s, in);
    } else if (!open || op == 14) {
      open_document(s, in, ++version);
    } else if (op < 6) {
      change(s, in, ++version);
    } else {
      ask(s, in, id, version);
    }
  }
  if (!s.server().exited()) {
    if (s.server().exit_status() != 0) {
      json down = s.request("shutdown", nullptr, "down");
      require(down.contains("result") && down["result"].is_null(), "shutdown refused", down.dump());
    }
    s.notify("exit", nullptr);
    require(s.server().exited() && s.server().exit_status() == 0, "exit after shutdown is no clean end");
  }
  require(velmor::fuzz_steps_left == budget && velmor::var_count == 0, "the script ran");
  return 0;
}
