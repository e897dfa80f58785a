/*
 * Runs one client's session: a message body is parsed, checked as JSON-RPC and sent down the
 * request path, which replies, or the notification path, which does not. Three flags carry the
 * lifecycle, and the map of open documents is what the document requests read and the open, change
 * and close notifications write. Opening or changing a document publishes its diagnostics at once,
 * without being asked. Bad parameters surface as exceptions thrown deep in the handlers and are
 * turned into an error answer or a log line in one place, handle.
 */
#include "lsp/server.hpp"

#include <algorithm>

#include "lint/lint.hpp"
#include "lsp/actions.hpp"
#include "lsp/completion.hpp"
#include "lsp/diagnostics.hpp"
#include "lsp/edition.hpp"
#include "lsp/framing.hpp"
#include "lsp/hover.hpp"
#include "lsp/navigation.hpp"
#include "lsp/position.hpp"
#include "lsp/settings.hpp"
#include "lsp/symbols.hpp"

namespace velmor::lsp {

using nlohmann::json;

namespace {

// The error codes of JSON-RPC and of the protocol.
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;
constexpr int SERVER_NOT_INITIALIZED = -32002;
// For a well-formed request that cannot be carried out, such as renaming a keyword; wrong
// parameters get INVALID_PARAMS instead.
constexpr int REQUEST_FAILED = -32803;

// The text after the library's "[json.exception.NAME.N] " prefix.
std::string reason(const json::exception& e) {
  // "[json.exception.out_of_range.403] key 'uri' not found" becomes "key 'uri' not found". A text
  // without "] " is returned whole.
  std::string what = e.what();
  size_t end = what.find("] ");
  return end == std::string::npos ? what : what.substr(end + 2);
}

}  // namespace

void Server::send(const json& message) {
  // A finding's message may quote a byte that is no UTF-8; it goes out as U+FFFD.
  std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
  // The flag never goes back to true: after one failed write nothing more is written, and main
  // ends the program once it sees the flag.
  if (output_ok_ && !write_message(out_, body)) output_ok_ = false;
}

void Server::answer(const json& id, const json& result) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

void Server::answer_error(const json& id, int code, const std::string& message) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// The id is null because no message was read from which to take one.
void Server::malformed(const std::string& why) { answer_error(nullptr, INVALID_REQUEST, "Invalid message: " + why); }

void Server::handle(const std::string& body) {
  json message;
  try {
    message = json::parse(body);
  } catch (const json::parse_error& e) {
    answer_error(nullptr, PARSE_ERROR, "Parse error: " + reason(e));
    return;
  }
  // This turns away a JSON array too, so batches of messages are not taken.
  if (!message.is_object()) {
    answer_error(nullptr, INVALID_REQUEST, "Invalid Request: a message is a JSON object");
    return;
  }
  auto id = message.find("id");
  bool has_id = id != message.end();
  // An id of null or 1.5 is present but not valid. Such a message is refused below with a null id,
  // rather than taken for a notification.
  bool valid_id = has_id && (id->is_number_integer() || id->is_string());
  json answer_id = valid_id ? *id : json(nullptr);
  auto method = message.find("method");
  // This comes before the validity check, which would otherwise answer a reply with an error for
  // its absent method.
  if (method == message.end() && (message.contains("result") || message.contains("error")))
    return;  // an answer to a request of ours; the server sends none yet
  if (message.value("jsonrpc", json()) != "2.0" || method == message.end() || !method->is_string() ||
      (has_id && !valid_id)) {
    answer_error(answer_id, INVALID_REQUEST,
          "Invalid Request: a request has \"jsonrpc\": \"2.0\", a string \"method\" and a number or string \"id\"");
    return;
  }
  // Absent params become an empty object, so a handler that needs a member fails in at() with a
  // json::exception and the client is told which key is absent.
  json params = message.value("params", json::object());
  // The id alone separates the two paths: a message with one is owed an answer, a message without
  // one must not get any.
  if (has_id) {
    try {
      // The handlers work out a result before they send it, so when one of these exceptions
      // arrives here the error is the first reply to this id. Refusal does not get this far;
      // document_request catches it.
      request(*id, method->get<std::string>(), params);
    } catch (const json::exception& e) {
      answer_error(*id, INVALID_PARAMS, "Invalid params: " + reason(e));
    } catch (const InvalidParams& e) {
      answer_error(*id, INVALID_PARAMS, std::string("Invalid params: ") + e.what());
    }
    return;
  }
  try {
    notification(method->get<std::string>(), params);
  } catch (const json::exception& e) {
    // A notification has no answer; the client's log shows what was wrong.
    std::fprintf(stderr, "velmor-lsp: %s: %s\n", method->get<std::string>().c_str(), reason(e).c_str());
  } catch (const InvalidParams& e) {
    std::fprintf(stderr, "velmor-lsp: %s: %s\n", method->get<std::string>().c_str(), e.what());
  }
}

void Server::request(const json& id, const std::string& method, const json& params) {
  if (method == "initialize") {
    // The flag stays set after a shutdown, so a session cannot be started again in the same
    // process.
    if (initialized_) return answer_error(id, INVALID_REQUEST, "Invalid Request: initialize was already received");
    // A refusal leaves initialized_ false, so the client may send initialize again. It is already
    // a whole error object, hence send rather than answer_error.
    if (auto refusal = edition_refusal(params)) return send({{"jsonrpc", "2.0"}, {"id", id}, {"error", *refusal}});
    initialized_ = true;
    // Incremental sync: a change carries only the edited range.
    answer(id, {{"capabilities",
                 {{"textDocumentSync", {{"openClose", true}, {"change", 2}}},
                  {"codeActionProvider", {{"codeActionKinds", json::array({"quickfix"})}}},
                  {"hoverProvider", true},
                  {"completionProvider", {{"resolveProvider", false}}},
                  {"definitionProvider", true},
                  {"referencesProvider", true},
                  {"documentSymbolProvider", true},
                  {"renameProvider", {{"prepareProvider", true}}}}},
                {"serverInfo", {{"name", server_for(lint::edition_name())}, {"version", lint::velmor_version()}}}});
    return;
  }
  // The order of these gates matters: initialize is handled above them, and all other requests
  // need a session that has been started and not shut down.
  if (!initialized_) return answer_error(id, SERVER_NOT_INITIALIZED, "Server not initialized: send initialize first");
  if (shut_down_) return answer_error(id, INVALID_REQUEST, "Invalid Request: the server is shutting down");
  // Shutdown does not end the program; it makes exit_status 0, and main goes on reading until exit
  // or the end of the input.
  if (method == "shutdown") {
    shut_down_ = true;
    documents_.clear();
    return answer(id, nullptr);
  }
  if (method == "textDocument/codeAction") {
    auto open = documents_.find(params.at("textDocument").at("uri").get<std::string>());
    // A document that is not open has no actions, which is an empty list here, whereas
    // document_request answers the same case with an error.
    if (open == documents_.end()) return answer(id, json::array());
    return answer(id, code_actions(open->first, open->second.document, params));
  }
  // The prefix test comes first because document_request cuts those characters off unchecked. It
  // returns true after sending an error as well, so the line below never adds a second reply.
  if (method.starts_with("textDocument/") && document_request(id, method, params)) return;
  answer_error(id, METHOD_NOT_FOUND, "Method not found: " + method);
}

bool Server::document_request(const json& id, const std::string& method, const json& params) {
  static constexpr const char* methods[] = {"hover",      "completion",     "definition", "references",
                                            "documentSymbol", "prepareRename", "rename"};
  // sizeof counts the closing NUL, so 14 - 1 = 13 characters go and "textDocument/hover" leaves
  // "hover".
  std::string name = method.substr(sizeof "textDocument/" - 1);
  // Tested before params is touched, so an unknown method is reported as such and not as one with
  // bad parameters.
  if (std::find(std::begin(methods), std::end(methods), name) == std::end(methods)) return false;
  std::string uri = params.at("textDocument").at("uri").get<std::string>();
  auto open = documents_.find(uri);
  if (open == documents_.end()) {
    answer_error(id, INVALID_PARAMS, "Invalid params: " + uri + " is not open");
    return true;
  }
  // Built anew from the current text for each request, so no change notification has to keep
  // symbols up to date.
  const Symbols symbols(open->second.document);
  // Read on demand, since documentSymbol carries no position and would fail if it were fetched up
  // front.
  auto at = [&] { return position_of(params.at("position")); };
  try {
    if (name == "hover") answer(id, hover(symbols, at()));
    else if (name == "completion") answer(id, completion(symbols, at()));
    else if (name == "definition") answer(id, definition(symbols, uri, at()));
    else if (name == "references")
      answer(id, references(symbols, uri, at(),
                            params.value("context", json::object()).value("includeDeclaration", false)));
    else if (name == "documentSymbol") answer(id, document_symbols(symbols));
    else if (name == "prepareRename") answer(id, prepare_rename(symbols, at()));
    else answer(id, rename(symbols, uri, at(), params.at("newName").get<std::string>()));
  } catch (const Refusal& r) {
    answer_error(id, REQUEST_FAILED, r.message);
  }
  return true;
}

void Server::notification(const std::string& method, const json& params) {
  // Handled before the gate below, so exit works in any state, even before initialize.
  if (method == "exit") {
    exited_ = true;
    return;
  }
  if (!initialized_ || shut_down_) return;
  if (method == "textDocument/didOpen") did_open(params);
  else if (method == "textDocument/didChange") did_change(params);
  else if (method == "textDocument/didClose") did_close(params);
  // Any other notification (initialized, $/ ones) asks nothing of this server.
}

void Server::did_open(const json& params) {
  const json& item = params.at("textDocument");
  std::string uri = item.at("uri").get<std::string>();
  // Both members are read before the map is touched, so a message without a text leaves the open
  // documents as they were.
  Open open{Document(item.at("text").get<std::string>()), item.value("version", json())};
  // A second didOpen for the same URI replaces the text and the version held for it.
  publish(uri, documents_.insert_or_assign(uri, std::move(open)).first->second);
}

void Server::did_change(const json& params) {
  const json& item = params.at("textDocument");
  std::string uri = item.at("uri").get<std::string>();
  auto known = documents_.find(uri);
  if (known == documents_.end()) {
    std::fprintf(stderr, "velmor-lsp: didChange of %s, which is not open\n", uri.c_str());
    return;
  }
  Open& open = known->second;
  // The changes apply one after the other, each to the text the last left.
  for (const json& change : params.at("contentChanges")) {
    // A change with no range, or a null one, replaces the whole text. On "abc", deleting
    // characters 0 to 1 and then replacing 0 to 1 with "x" gives "bc" and then "xc".
    std::string text = change.at("text").get<std::string>();
    if (auto range = change.find("range"); range != change.end() && !range->is_null())
      open.document.replace(position_of(range->at("start")), position_of(range->at("end")), text);
    else
      open.document.replace_all(std::move(text));
  }
  open.version = item.value("version", json());
  // Published once, after the last change, so the texts in between are not checked.
  publish(uri, open);
}

void Server::did_close(const json& params) {
  std::string uri = params.at("textDocument").at("uri").get<std::string>();
  // A URI that was not open had nothing published that would need to be taken back.
  if (documents_.erase(uri) == 0) return;
  // A closed document's findings leave the editor's list with it.
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

void Server::publish(const std::string& uri, const Open& open) {
  json params = {{"uri", uri}, {"diagnostics", diagnostics_for(uri, open.document)}};
  // The version tells the client which text the findings belong to; it is left out when the client
  // gave none or one that is no integer.
  if (open.version.is_number_integer()) params["version"] = open.version;
  send({{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"}, {"params", params}});
}

}  // namespace velmor::lsp
