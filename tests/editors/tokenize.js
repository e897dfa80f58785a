// Tokenises files with the TextMate engine VS Code uses, and prints for
// each file a JSON line: {"file": ..., "lines": [[[start, end, [scopes...]], ...], ...]}.
//   node tokenize.js GRAMMAR_DIR FILE...
// The grammars are every *.tmLanguage.json of GRAMMAR_DIR; a .vlp file is
// read with the package grammar, any other file with the script grammar.
"use strict";
const fs = require("fs");
const path = require("path");
const engine = path.join(__dirname, "engine", "node_modules");
const textmate = require(path.join(engine, "vscode-textmate"));
const oniguruma = require(path.join(engine, "vscode-oniguruma"));

async function main() {
  const [grammarDir, ...files] = process.argv.slice(2);
  const wasm = fs.readFileSync(path.join(engine, "vscode-oniguruma", "release", "onig.wasm"));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const grammars = {};
  for (const name of fs.readdirSync(grammarDir).filter((n) => n.endsWith(".tmLanguage.json"))) {
    const file = path.join(grammarDir, name);
    const raw = textmate.parseRawGrammar(fs.readFileSync(file, "utf-8"), file);
    grammars[raw.scopeName] = raw;
  }
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scopeName) => grammars[scopeName] || null,
  });
  for (const file of files) {
    const scope = file.endsWith(".vlp") ? "source.velmor.package" : "source.velmor";
    const grammar = await registry.loadGrammar(scope);
    if (!grammar) throw new Error("no grammar " + scope);
    // The lexer reads bytes; latin1 keeps one character per byte, so the
    // offsets printed are byte offsets.
    const text = fs.readFileSync(file, "latin1");
    let state = textmate.INITIAL;
    const lines = [];
    for (const line of text.split("\n")) {
      const result = grammar.tokenizeLine(line, state);
      lines.push(result.tokens.map((t) => [t.startIndex, t.endIndex, t.scopes]));
      state = result.ruleStack;
    }
    process.stdout.write(JSON.stringify({ file, lines }) + "\n");
  }
}

main().catch((e) => {
  process.stderr.write(String(e.stack || e) + "\n");
  process.exit(1);
});
