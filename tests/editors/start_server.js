// Starts the language server as the VS Code extension starts it: with the
// server and client options of editors/vscode/server.js for the settings
// given, spoken to with vscode-jsonrpc, the protocol library of
// vscode-languageclient (the very copy the extension bundles). It opens one
// script, waits for its diagnostics and shuts the server down.
//
//   node start_server.js SETTINGS_JSON URI TEXT
//
// Writes one JSON object: the server's name, the diagnostics, the server's
// exit status; or {"error": MESSAGE} when the options cannot be made.
'use strict';

const cp = require('child_process');
const path = require('path');

const VSCODE = path.join(__dirname, '..', '..', 'editors', 'vscode');
const rpc = require(path.join(VSCODE, 'node_modules', 'vscode-jsonrpc', 'node'));
const { serverOptions, clientOptions } = require(path.join(VSCODE, 'server.js'));

async function main() {
  const [settingsJson, uri, text] = process.argv.slice(2);
  const settings = JSON.parse(settingsJson);
  let server, client;
  try {
    server = serverOptions(settings);
    client = clientOptions(settings);
  } catch (e) {
    return { error: e.message };
  }
  const child = cp.spawn(server.command, server.args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve, reject) => {
    child.on('exit', (code) => resolve(code));
    child.on('error', reject);
  });
  const connection = rpc.createMessageConnection(new rpc.StreamMessageReader(child.stdout),
                                                 new rpc.StreamMessageWriter(child.stdin));
  const published = new Promise((resolve) => {
    connection.onNotification('textDocument/publishDiagnostics', (params) => {
      if (params.uri === uri) resolve(params.diagnostics);
    });
  });
  connection.listen();
  const answer = await connection.sendRequest('initialize', {
    processId: process.pid, rootUri: null, capabilities: {}, initializationOptions: client.initializationOptions,
  });
  await connection.sendNotification('initialized', {});
  const language = client.documentSelector[0].language;
  await connection.sendNotification('textDocument/didOpen',
                                    { textDocument: { uri, languageId: language, version: 1, text } });
  const diagnostics = await published;
  await connection.sendRequest('shutdown');
  await connection.sendNotification('exit');
  const status = await exited;
  connection.dispose();
  return { server: answer.serverInfo.name, language, diagnostics, status };
}

// A server that never answers fails the run rather than hanging it.
const timer = setTimeout(() => {
  console.error('start_server.js: no answer within 90 seconds');
  process.exit(3);
}, 90000);
main().then((result) => {
  clearTimeout(timer);
  process.stdout.write(JSON.stringify(result) + '\n');
}, (e) => {
  console.error('start_server.js:', e && e.stack ? e.stack : e);
  process.exit(2);
});
