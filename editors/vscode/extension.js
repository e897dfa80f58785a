// The Velmor extension: velmor-lsp's findings in every Velmor script, as it
// is typed. The client is started when the first script is opened and
// started again when velmor.server.path or velmor.edition change.
'use strict';

const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');
const { serverOptions, clientOptions } = require('./server');

let client;

function settings() {
  const velmor = vscode.workspace.getConfiguration('velmor');
  return { path: velmor.get('server.path'), edition: velmor.get('edition') };
}

async function start() {
  try {
    const chosen = settings();
    client = new LanguageClient('velmor-lsp', 'Velmor', serverOptions(chosen), clientOptions(chosen));
    await client.start();
  } catch (e) {
    vscode.window.showErrorMessage(`Velmor: velmor-lsp did not start (${e.message}); see the setting velmor.server.path`);
  }
}

async function stop() {
  const running = client;
  client = undefined;
  if (running) await running.stop().catch(() => undefined);
}

async function activate(context) {
  context.subscriptions.push(vscode.workspace.onDidChangeConfiguration(async (change) => {
    if (change.affectsConfiguration('velmor.server.path') || change.affectsConfiguration('velmor.edition')) {
      await stop();
      await start();
    }
  }));
  await start();
}

module.exports = { activate, deactivate: stop };
