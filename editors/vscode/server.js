// How the extension starts velmor-lsp and what its client asks of it, from
// the settings velmor.server.path and velmor.edition. It needs nothing of
// VS Code, so that the tests start the real server with these very options.
'use strict';

const EDITIONS = ['full', 'core', 'beta'];

// The settings as the extension reads them: `path`, the program to start
// (empty or missing: velmor-lsp on the PATH), and `edition`, one of EDITIONS
// (missing: full).
function editionOf(settings) {
  const edition = settings.edition || 'full';
  if (!EDITIONS.includes(edition)) {
    throw new Error(`velmor.edition is "${edition}"; it takes "full", "core" or "beta"`);
  }
  return edition;
}

// The server as vscode-languageclient starts it: the program with its
// arguments, speaking over its standard streams (no transport named, so the
// client adds no argument of its own). --edition makes velmor-lsp hand over
// to the edition's own server, velmor-lsp-core or velmor-lsp-beta.
function serverOptions(settings) {
  return { command: settings.path || 'velmor-lsp', args: ['--stdio', `--edition=${editionOf(settings)}`] };
}

// What the client tells the server: Velmor scripts, saved or not; and the
// edition once more, so that a server.path naming another edition's server
// refuses the session rather than checking for the wrong edition.
function clientOptions(settings) {
  return {
    documentSelector: [
      { scheme: 'file', language: 'velmor' },
      { scheme: 'untitled', language: 'velmor' },
    ],
    initializationOptions: { edition: editionOf(settings) },
  };
}

module.exports = { EDITIONS, serverOptions, clientOptions };
