// The playground page: the editor, runs in a worker of their own, velmor-lint
// in a second worker as the user types, and the script kept in the browser
// and shared through the page's address. Bundled with CodeMirror into
// editor.js (web/bundle.py); the generated scripts loaded before it give
// VELMOR_EXAMPLES, VELMOR_WORDS, velmorWorker, velmorLintWorker and the
// modules of lint-EDITION.js.
import {EditorState, Prec, StateEffect, StateField, RangeSet} from "@codemirror/state";
import {EditorView, GutterMarker, drawSelection, gutter, highlightActiveLine, highlightActiveLineGutter,
        keymap, lineNumbers} from "@codemirror/view";
import {defaultKeymap, history, historyKeymap, indentWithTab} from "@codemirror/commands";
import {bracketMatching, indentOnInput, indentUnit} from "@codemirror/language";
import {linter} from "@codemirror/lint";
import LZString from "lz-string";

import {velmorHighlighting, velmorLanguage} from "./velmor-mode.js";

// What a run printed is kept as bytes as well as shown, up to SHOWN_BYTES a
// stream.
const SHOWN_BYTES = 1 << 18;
// The editor is checked this long after the last key.
const LINT_DELAY_MS = 350;
// Where the script, its input and the picker's state are kept.
const STORAGE_KEY = "velmor-playground";
// A shared script travels in the address: #code/ and the compressed text.
const SHARE_PREFIX = "#code/";
const YOURS = "";  // the picker's value for the user's own script

const $ = (id) => document.getElementById(id);
const ui = {example: $("example"), run: $("run"), stop: $("stop"), share: $("share"), edition: $("edition"),
            status: $("status"), stdin: $("stdin"), out: $("stdout"), err: $("stderr"), files: $("files"),
            version: $("version")};

// The workers are started from the source of velmorWorker and
// velmorLintWorker, which need no file access: a blob address works from
// file:// and from a server alike.
const workerAddress = (source) => URL.createObjectURL(
    new Blob(["(" + source.toString() + ")()"], {type: "text/javascript"}));
const runWorkerAddress = workerAddress(velmorWorker);

// ---- runs ----

class Run {
  constructor(name) {
    this.name = name;
    this.state = "running";     // then "exited", "stopped" or "crashed"
    this.status = null;
    this.streams = {1: new Stream(ui.out), 2: new Stream(ui.err)};
    this.files = [];
    this.started = performance.now();
    this.done = new Promise((resolve) => { this.finish = resolve; });
  }
  end(state, status) {
    this.state = state;
    this.status = status;
    this.seconds = (performance.now() - this.started) / 1000;
    for (const stream of Object.values(this.streams)) stream.close();
    this.finish(this);
  }
  // What a test reads: every byte of both streams, and how the run ended.
  result() {
    return {state: this.state, status: this.status, stdout: Array.from(this.streams[1].bytes()),
            stderr: Array.from(this.streams[2].bytes()), files: this.files.map((f) => f.name)};
  }
}

class Stream {
  constructor(view) {
    this.view = view;
    this.decoder = new TextDecoder("utf-8");
    this.clear();
  }
  add(bytes) {
    if (this.cut) return;
    if (this.size + bytes.length > SHOWN_BYTES) {
      bytes = bytes.subarray(0, SHOWN_BYTES - this.size);
      this.cut = true;
    }
    this.chunks.push(bytes);
    this.size += bytes.length;
    // A script printing in a loop sends many batches; the page lays out
    // their text once a frame, so that it stays quick to answer Stop.
    if (this.unshown === "") requestAnimationFrame(() => this.show());
    this.unshown += this.decoder.decode(bytes, {stream: true});
  }
  // Whole lines go into a block of their own, which is laid out once; only
  // the line still being written grows in place.
  show() {
    const text = this.tail.data + this.unshown;
    this.unshown = "";
    const end = text.lastIndexOf("\n") + 1;
    if (end > 0) {
      const block = document.createElement("div");
      block.textContent = text.slice(0, end);
      this.view.insertBefore(block, this.tail);
    }
    this.tail.data = text.slice(end);
  }
  clear() {
    this.chunks = [];
    this.size = 0;
    this.cut = false;
    this.unshown = "";
    this.tail = new Text();
    this.view.replaceChildren(this.tail);
  }
  close() {
    this.unshown += this.decoder.decode();
    if (this.cut) this.unshown += "\n[output cut after " + SHOWN_BYTES + " bytes]";
    this.show();
  }
  append(text) {
    this.unshown += text;
    this.show();
  }
  bytes() {
    const all = new Uint8Array(this.size);
    let at = 0;
    for (const chunk of this.chunks) { all.set(chunk, at); at += chunk.length; }
    return all;
  }
}

let worker = null;
let current = null;

function start() {
  if (worker) stop();
  const name = scriptName();
  const run = current = new Run(name);
  ui.files.textContent = "";
  markError(null);
  show("Running " + (picked() === YOURS ? "your script" : name) + " \u2026");
  ui.run.disabled = true;
  ui.stop.disabled = false;
  worker = new Worker(runWorkerAddress);
  worker.onmessage = (event) => receive(run, event.data);
  worker.onerror = (event) => {
    event.preventDefault();
    end(run, "crashed", null, event.message);
  };
  worker.postMessage({name, source: view.state.doc.toString(), stdin: ui.stdin.value});
  return run;
}

function receive(run, message) {
  if (run !== current) return;
  if (message.type === "output") run.streams[message.stream].add(message.bytes);
  else if (message.type === "clear") run.streams[1].clear();
  else if (message.type === "exit") {
    run.files = message.files;
    showFiles(message.files);
    end(run, "exited", message.status);
  } else if (message.type === "crash") end(run, "crashed", null, message.message);
}

function stop() {
  if (!worker || !current) return;
  end(current, "stopped", null);
}

function end(run, state, status, why) {
  if (run !== current || run.state !== "running") return;
  worker.terminate();
  worker = null;
  run.end(state, status);
  ui.run.disabled = false;
  ui.stop.disabled = true;
  const took = " (" + run.seconds.toFixed(2) + " s)";
  if (state === "exited") show("Exit status " + status + took);
  else if (state === "stopped") show("Stopped" + took);
  else {
    // Not a script error: the module itself stopped (a stack overflow in
    // the browser, say). The reason goes where errors go, too.
    show("The interpreter failed: " + why);
    run.streams[2].append(why);
  }
  // velmor's one error line names the line the run stopped at.
  const error = /^\[Error at line (\d+)\]/.exec(new TextDecoder().decode(run.streams[2].bytes()));
  if (error) markError(Number(error[1]));
}

function show(text) { ui.status.textContent = text; }

function showFiles(files) {
  ui.files.textContent = "";
  if (files.length === 0) return;
  const heading = document.createElement("h2");
  heading.textContent = "Files the script left";
  ui.files.append(heading);
  for (const file of files) {
    const pre = document.createElement("pre");
    pre.textContent = file.name + " (" + file.size + " bytes)\n" + new TextDecoder().decode(file.bytes);
    ui.files.append(pre);
  }
}

// ---- the error's line in the gutter ----

const setErrorLine = StateEffect.define();

class ErrorMarker extends GutterMarker {
  toDOM() {
    const mark = document.createElement("span");
    mark.textContent = "\u25cf";
    mark.title = "The run stopped here";
    return mark;
  }
}
ErrorMarker.prototype.elementClass = "vlm-error-line";
const errorMarker = new ErrorMarker();

// The line the last run's error names, until the text changes.
const errorLine = StateField.define({
  create: () => null,
  update(line, transaction) {
    for (const effect of transaction.effects) if (effect.is(setErrorLine)) return effect.value;
    return transaction.docChanged ? null : line;
  },
});

const errorGutter = gutter({
  class: "vlm-error-gutter",
  markers(view) {
    const line = view.state.field(errorLine);
    if (line === null || line > view.state.doc.lines) return RangeSet.empty;
    return RangeSet.of([errorMarker.range(view.state.doc.line(line).from)]);
  },
  lineMarkerChange: (update) => update.startState.field(errorLine) !== update.state.field(errorLine),
  initialSpacer: () => errorMarker,
});

function markError(line) {
  const effects = [setErrorLine.of(line)];
  if (line !== null && line <= view.state.doc.lines) {
    effects.push(EditorView.scrollIntoView(view.state.doc.line(line).from, {y: "center"}));
  }
  view.dispatch({effects});
}

// ---- velmor-lint as the user types ----

// The text is checked again when another edition is chosen.
const editionChosen = StateEffect.define();

// One worker for each edition, started when the edition is first checked
// for; its module comes in lint-EDITION.js, loaded then (a <script>, which
// works from file:// too).
const lintWorkers = {};
const lintAnswers = new Map();
let lintAsked = 0;

function loadScript(address) {
  return new Promise((resolve, reject) => {
    const script = document.createElement("script");
    script.src = address;
    script.onload = resolve;
    script.onerror = () => reject(new Error("cannot load " + address));
    document.head.append(script);
  });
}

function lintWorkerFor(edition) {
  if (!lintWorkers[edition]) {
    lintWorkers[edition] = (async () => {
      if (!window.velmorLintModules?.[edition]) await loadScript("lint-" + edition + ".js");
      const source = "const VELMOR_LINT = (" + velmorLintModules[edition].toString() + ")();\n(" +
          velmorLintWorker.toString() + ")();";
      const worker = new Worker(URL.createObjectURL(new Blob([source], {type: "text/javascript"})));
      worker.onmessage = (event) => {
        const answer = lintAnswers.get(event.data.id);
        lintAnswers.delete(event.data.id);
        if (answer) answer(event.data);
      };
      return worker;
    })();
    lintWorkers[edition].catch(() => { delete lintWorkers[edition]; });
  }
  return lintWorkers[edition];
}

async function lintWith(edition, text) {
  let worker;
  try {
    worker = await lintWorkerFor(edition);
  } catch (error) {
    return {failure: String(error)};
  }
  const id = ++lintAsked;
  return new Promise((resolve) => {
    lintAnswers.set(id, resolve);
    worker.postMessage({id, text});
  });
}

// velmor-lint counts columns in bytes; the editor counts UTF-16 units.
function offsetOfColumn(lineText, column) {
  const bytes = new TextEncoder().encode(lineText);
  return new TextDecoder().decode(bytes.subarray(0, Math.max(0, column - 1))).length;
}

// A finding underlines the token it starts at (a word, a string, one byte).
function tokenLength(rest) {
  const token = /^([A-Za-z_][A-Za-z0-9_]*|\d+\.?\d*|"(?:[^"\\]|\\.)*"?|==|!=|>=|<=|&&|\|\|)/.exec(rest);
  return token ? token[0].length : Math.min(1, rest.length);
}

async function lintSource(view) {
  const doc = view.state.doc;
  const answer = await lintWith(ui.edition.value, doc.toString());
  if (answer.failure) {
    show("velmor-lint failed: " + answer.failure);
    return [];
  }
  const diagnostics = [];
  for (const finding of answer.findings) {
    const line = doc.line(Math.min(Math.max(finding.line, 1), doc.lines));
    const from = line.from + Math.min(offsetOfColumn(line.text, finding.column), line.length);
    diagnostics.push({from, to: from + tokenLength(line.text.slice(from - line.from)),
                      severity: finding.severity === "error" ? "error" : "warning",
                      source: finding.rule, message: finding.message});
  }
  return diagnostics;
}

// ---- the script: picked, edited, kept, shared ----

let yours = null;  // the user's own text, once edited

function picked() { return ui.example.value; }
function scriptName() { return picked() === YOURS ? "script.vlm" : picked(); }

function setText(text) {
  view.dispatch({changes: {from: 0, to: view.state.doc.length, insert: text}, userEvent: "pick"});
}

function pick(name) {
  if (name === YOURS) {
    setText(yours ?? "");
  } else {
    const example = VELMOR_EXAMPLES.find((e) => e.name === name);
    if (example) setText(example.source);
  }
  ui.example.value = name;
  keep();
}

function offerYours() {
  if (!ui.example.querySelector("option[value='']")) ui.example.prepend(new Option("your script", YOURS));
}

// Edited text is "your script": the picker says so, and it is what is kept.
function edited() {
  yours = view.state.doc.toString();
  offerYours();
  ui.example.value = YOURS;
  keep();
}

function keep() {
  try {
    localStorage.setItem(STORAGE_KEY, JSON.stringify({
      picked: picked(), yours, stdin: ui.stdin.value, edition: ui.edition.value}));
  } catch (error) {
    // Storage may be off (a private window); the page works without it.
  }
}

function kept() {
  try {
    return JSON.parse(localStorage.getItem(STORAGE_KEY)) || {};
  } catch (error) {
    return {};
  }
}

function shareLink() {
  const address = location.href.split("#")[0];
  return address + SHARE_PREFIX + LZString.compressToEncodedURIComponent(view.state.doc.toString());
}

async function share() {
  const link = shareLink();
  window.history.replaceState(null, "", link);  // (history alone is the editor's undo history)
  try {
    await navigator.clipboard.writeText(link);
    show("Link copied: it holds the script");
  } catch (error) {
    show("The address bar holds the link to this script");
  }
  return link;
}

function sharedScript() {
  if (!location.hash.startsWith(SHARE_PREFIX)) return null;
  return LZString.decompressFromEncodedURIComponent(location.hash.slice(SHARE_PREFIX.length));
}

// ---- the editor ----

const runKeys = Prec.highest(keymap.of([
  {key: "Mod-Enter", run: () => { start(); return true; }},
  {key: "Escape", run: () => { if (!worker) return false; stop(); return true; }},
]));

const view = new EditorView({
  parent: $("editor"),
  state: EditorState.create({
    doc: "",
    extensions: [
      runKeys,
      lineNumbers(),
      errorGutter,
      errorLine,
      highlightActiveLineGutter(),
      highlightActiveLine(),
      history(),
      drawSelection(),
      indentUnit.of("  "),
      indentOnInput(),
      bracketMatching(),
      velmorLanguage(VELMOR_WORDS),
      velmorHighlighting,
      linter(lintSource, {delay: LINT_DELAY_MS, needsRefresh: (update) => update.transactions.some(
          (t) => t.effects.some((e) => e.is(editionChosen)))}),
      keymap.of([...defaultKeymap, ...historyKeymap, indentWithTab]),
      EditorView.contentAttributes.of({"aria-label": "Script", spellcheck: "false", autocapitalize: "off"}),
      EditorView.updateListener.of((update) => {
        if (update.docChanged && !update.transactions.some((t) => t.isUserEvent("pick"))) edited();
      }),
    ],
  }),
});

for (const example of VELMOR_EXAMPLES) ui.example.append(new Option(example.name, example.name));
ui.version.textContent = "velmor " + VELMOR_WORDS.version;

// A shared link's script comes first, then what this browser kept, then
// the first example.
const before = kept();
if (before.stdin) ui.stdin.value = before.stdin;
if (before.edition && ui.edition.querySelector(`option[value="${before.edition}"]`)) {
  ui.edition.value = before.edition;
}
const fromLink = sharedScript();
if (typeof before.yours === "string") yours = before.yours;
if (fromLink !== null) yours = fromLink;
if (yours !== null) offerYours();
if (fromLink !== null || (before.picked === YOURS && yours !== null)) {
  pick(YOURS);
} else {
  const first = VELMOR_EXAMPLES.find((e) => e.name === before.picked)
      || VELMOR_EXAMPLES.find((e) => e.name === "hello.vlm") || VELMOR_EXAMPLES[0];
  if (first) pick(first.name);
}

ui.example.addEventListener("change", () => pick(ui.example.value));
ui.run.addEventListener("click", start);
ui.stop.addEventListener("click", stop);
ui.share.addEventListener("click", share);
ui.stdin.addEventListener("input", keep);
ui.edition.addEventListener("change", () => {
  keep();
  view.dispatch({effects: editionChosen.of(ui.edition.value)});
});
document.addEventListener("keydown", (event) => {
  if (event.defaultPrevented) return;
  if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) { event.preventDefault(); start(); }
  else if (event.key === "Escape" && worker) { event.preventDefault(); stop(); }
});

// For scripts driving the page (the browser test): the run in progress or
// the last one, and the editor.
window.playground = {
  get run() { return current; },
  view,
  shareLink,
  setScript(text) { view.dispatch({changes: {from: 0, to: view.state.doc.length, insert: text}}); },
  get script() { return view.state.doc.toString(); },
};
