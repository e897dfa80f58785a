// Velmor for the editor: a stream tokenizer that reads a script as the
// interpreter's lexer does, over the words the build read from the
// interpreter's tables (words.js, made by web/words.py).
import {HighlightStyle, StreamLanguage, syntaxHighlighting} from "@codemirror/language";
import {Tag} from "@lezer/highlight";

// One tag per kind of token; each is shown through a class of its own
// (vlm-keyword, ...), which the page's style sheet colours, light or dark.
const KINDS = ["keyword", "builtin", "function", "string", "escape", "number", "comment", "header", "result",
               "invalid"];
// The tokenizer names a token's kind with a prefix, so that no kind is
// taken for one of the stream parser's own names ("builtin", "header").
const tags = Object.fromEntries(KINDS.map((kind) => ["vlm-" + kind, Tag.define()]));

export function velmorLanguage(words) {
  const keywords = new Set(words.keywords);
  const builtins = new Set(words.builtins);
  const functions = new Set(words.functions);
  const results = new Set(words.results);
  const numbered = words.numberedResultPrefix ? new RegExp("^" + words.numberedResultPrefix + "\\d+$") : null;

  function word(stream) {
    const text = stream.current();
    if (keywords.has(text)) return "keyword";
    if (results.has(text) || (numbered && numbered.test(text))) return "result";
    // input and str, and the expression functions, are identifiers that a
    // "(" makes a call; any other identifier is a name.
    const called = stream.match(/^[ \t]*\(/, false);
    if (called && functions.has(text)) return "function";
    if (called && builtins.has(text)) return "builtin";
    if (builtins.has(text)) return "builtin";
    return null;
  }

  // Inside a string literal, which may run over lines.
  function string(stream, state) {
    if (stream.eat("\\")) {
      stream.next();  // a backslash takes the character after it
      return "escape";
    }
    while (!stream.eol()) {
      const c = stream.peek();
      if (c === "\\") return "string";
      stream.next();
      if (c === '"') {
        state.inString = false;
        return "string";
      }
    }
    return "string";
  }

  return StreamLanguage.define({
    name: "velmor",
    startState: () => ({inString: false, line: 0}),
    copyState: (state) => ({...state}),
    token(stream, state) {
      const kind = tokenKind(stream, state);
      return kind && "vlm-" + kind;
    },
    blankLine(state) { state.line++; },
    languageData: {commentTokens: {line: "#"}},
    tokenTable: tags,
  });

  function tokenKind(stream, state) {
    if (stream.sol()) state.line++;
    if (state.inString) return string(stream, state);
    // The header counts only on the first line, after blanks alone.
    if (state.line === 1 && stream.sol() && stream.match(/^[ \t\r]*sg<[^>]*>?/)) return "header";
    if (stream.eatSpace()) return null;
    if (stream.peek() === "#") {
      stream.skipToEnd();
      return "comment";
    }
    if (stream.eat('"')) {
      state.inString = true;
      return string(stream, state);
    }
    if (stream.match(/^(\d[\d]*\.?\d*|\.\d+)/)) return "number";
    if (stream.match(/^[A-Za-z_][A-Za-z0-9_]*/)) return word(stream);
    if (stream.match(/^(==|!=|>=|<=|&&|\|\||[!<>=(){}\[\],;+\-*\/%])/)) return null;
    stream.next();
    return "invalid";  // a byte that starts no token stops the run
  }
}

export const velmorHighlighting = syntaxHighlighting(
    HighlightStyle.define(KINDS.map((kind) => ({tag: tags["vlm-" + kind], class: "vlm-" + kind}))));
