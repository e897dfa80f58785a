// The playground's worker: one run of one script. The page starts a worker
// for each run and terminates it to stop the script, so every run has a new
// interpreter and a new memory file system, and a loop that never ends
// cannot keep the page waiting.
//
// The page sends {name, source, stdin}; the worker answers with
//   {type: "output", stream: 1 | 2, bytes}   standard output / error
//   {type: "clear"}                          the script's clear()
//   {type: "exit", status, files}            the run's end
//   {type: "crash", message}                 the module itself failed

// Output goes to the page in batches: a script that prints in a tight loop
// would otherwise flood the page with messages. A pause, a clear and the
// end of the run send what is pending at once, and so does a batch that
// has grown large without a line feed.
const OUTPUT_INTERVAL_MS = 20;
const OUTPUT_BATCH_BYTES = 65536;
// The largest file the page is shown after a run.
const SHOWN_FILE_BYTES = 65536;

function bytesOfBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function filesLeft(FS, script) {
  const files = [];
  for (const name of FS.readdir(".")) {
    if (name === "." || name === ".." || name === script) continue;
    if (!FS.isFile(FS.stat(name).mode)) continue;
    const bytes = FS.readFile(name);
    files.push({name, size: bytes.length, bytes: bytes.slice(0, SHOWN_FILE_BYTES)});
  }
  return files;
}

self.onmessage = (event) => {
  const {name, source, stdin} = event.data;
  const input = new TextEncoder().encode(stdin);
  let read = 0;
  const pending = {1: [], 2: []};
  let lastSent = 0;

  function send() {
    for (const stream of [1, 2]) {
      if (pending[stream].length === 0) continue;
      const bytes = Uint8Array.from(pending[stream]);
      pending[stream] = [];
      self.postMessage({type: "output", stream, bytes}, [bytes.buffer]);
    }
    lastSent = performance.now();
  }

  // The file system hands over one byte at a time, signed.
  const writer = (stream) => (byte) => {
    if (byte === null || byte === undefined) return;
    pending[stream].push(byte & 255);
    if (pending[stream].length >= OUTPUT_BATCH_BYTES) send();
    else if (byte === 10 && performance.now() - lastSent >= OUTPUT_INTERVAL_MS) send();
  };

  const runtimeLine = (text) => pending[2].push(...new TextEncoder().encode(text + "\n"));

  const options = {
    noInitialRun: true,
    wasmBinary: bytesOfBase64(VELMOR_WASM),
    // Standard input is the page's input box, read to its end; then the
    // script sees end of input, as from a file.
    preRun: [(module) => {
      module.FS.init(() => (read < input.length ? input[read++] : null), writer(1), writer(2));
    }],
    // The runtime's own lines (an abort's reason) go where errors go.
    print: runtimeLine,
    printErr: runtimeLine,
    // A worker cannot block, so a pause spins; the page stays responsive
    // and Stop still ends the worker at once.
    velmorPause(milliseconds) {
      send();
      const end = performance.now() + milliseconds;
      while (performance.now() < end) { /* waiting */ }
    },
    velmorClear() {
      send();
      self.postMessage({type: "clear"});
    },
  };

  createVelmor(options).then((module) => {
    const FS = module.FS;
    FS.mkdir("/playground");
    FS.chdir("/playground");
    FS.writeFile(name, source);
    let status;
    try {
      status = module.callMain([name]);
    } catch (error) {
      send();
      self.postMessage({type: "crash", message: String(error)});
      return;
    }
    send();
    self.postMessage({type: "exit", status, files: filesLeft(FS, name)});
  }, (error) => {
    send();
    self.postMessage({type: "crash", message: String(error)});
  });
};
