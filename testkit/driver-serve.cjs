// The servers behind the page driver (driver.cjs): its own on 127.0.0.1,
// which can answer 404 for chosen files, and python3 -m http.server as
// scripts/web serves the folder. Both count what they served, for the
// figures.
'use strict';

const {spawn} = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};

let server = null;
let served = {folder: '', hidden: new Set()};
// Bytes served (by python, requests), since the last resetServed.
let bytesServed = 0;
let python = null; // python3 -m http.server while it serves the folder: its process

// Serves FOLDER, the HIDDEN files answering 404; the page's address.
function serve(folder, hidden) {
  served = {folder, hidden: new Set(hidden)};
  const pageUrl = () => `http://127.0.0.1:${server.address().port}/index.html`;
  if (server)
    return Promise.resolve(pageUrl());
  server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname).replace(/^\/+/, '') ||
                 'index.html';
    const file = path.join(served.folder, path.normalize(name));
    if (served.hidden.has(name) || !file.startsWith(served.folder)) {
      response.writeHead(404);
      response.end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      bytesServed += data.length;
      response.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                               'Content-Length': data.length});
      response.end(data);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(pageUrl())));
}

// The files hidden at serve served again.
function mend() {
  served.hidden.clear();
}

function stopPython() {
  if (python)
    python.kill();
  python = null;
}

// Its port, from the line it prints once it listens; each request it logs
// is counted as served. The folder's own address, /.
function servePython(folder) {
  stopPython();
  return new Promise((resolve, reject) => {
    python = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', folder],
                   {stdio: ['ignore', 'pipe', 'pipe']});
    python.stdout.on('data', (data) => {
      const port = /port (\d+)/.exec(String(data));
      if (port)
        resolve(`http://127.0.0.1:${port[1]}/`);
    });
    python.stderr.on('data', (data) => { bytesServed += (String(data).match(/"GET /g) || []).length; });
    python.on('error', reject);
    python.on('exit', (code) => reject(new Error(`python3 -m http.server ended (${code})`)));
  });
}

// Both servers stopped, their open connections cut; serve starts a new one.
function stopServing() {
  stopPython();
  if (server) {
    server.closeAllConnections();
    server.close();
    server = null;
  }
}

module.exports = {
  serve, mend, servePython, stopPython, stopServing,
  servedBytes: () => bytesServed,
  resetServed: () => { bytesServed = 0; },
};
