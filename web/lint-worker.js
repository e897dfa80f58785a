// The playground's lint worker: velmor-lint, compiled to WebAssembly for one
// edition (VELMOR_LINT, put before this code by the page), checks the
// editor's text whenever the page asks. The worker lives as long as the
// page; the module is compiled once, and every check has a new instance of
// it, so that no check sees what an earlier one left behind.
//
// The page sends {id, text}; the worker answers with
//   {id, findings: [{line, column, severity, rule, message}]}
// or {id, failure} when the module itself failed.

let compiled = null;

function bytesOfBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function compiledModule() {
  if (!compiled) compiled = WebAssembly.compile(bytesOfBase64(VELMOR_LINT.wasm));
  return compiled;
}

async function check(text) {
  const lines = [];
  const failures = [];
  const wasm = await compiledModule();
  const module = await VELMOR_LINT.create({
    noInitialRun: true,
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(wasm, imports).then((instance) => done(instance, wasm));
      return {};
    },
    print: (line) => lines.push(line),
    printErr: (line) => failures.push(line),
  });
  // The file name is never shown: findings carry only lines and columns.
  module.FS.writeFile("/script.vlm", text);
  const status = module.callMain(["--format=json", "/script.vlm"]);
  if (status === 2) throw new Error(failures.join("\n") || "velmor-lint failed");
  return lines.filter((line) => line.startsWith("{")).map((line) => {
    const {line: at, column, severity, rule, message} = JSON.parse(line);
    return {line: at, column, severity, rule, message};
  });
}

self.onmessage = (event) => {
  const {id, text} = event.data;
  check(text).then(
      (findings) => self.postMessage({id, findings}),
      (error) => self.postMessage({id, failure: String(error)}));
};
