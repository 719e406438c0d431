// Drives the page in the system's Chromium or Firefox as a person would use
// it, for the web tests, the figures and scripts/web: serves a folder on
// 127.0.0.1, opens the page, types keys, taps the on-screen ones, reads the
// canvas, the status line and the dialog. One command a line on standard
// input, one reply a line on standard output ("error: ..." when a command
// fails).
//
//   node driver.cjs NODE_MODULES_DIR BROWSER_PROGRAM [chromium|firefox]
//
// Chromium runs headless; Firefox, whose headless mode may give no WebGL,
// in a window on the display that DISPLAY names.
//
//   open FOLDER [HIDDEN-FILE...]  serve FOLDER (the hidden files answer 404) and open its page
//   open URL                     open the page at URL (http://...), served by another server
//   network KBITS LATENCY | off  the open page and those opened from now on get a link of
//                                KBITS kbit/s each way with LATENCY ms round trips, and no
//                                HTTP cache (DevTools' throttling), or the machine's own
//   compositing gpu | software   the browsers started from now on composite in a GPU process
//                                (on SwiftShader, as Chromium's default) or in software
//                                (--disable-gpu, as until now); a running one is closed
//   openpython FOLDER            serve FOLDER as scripts/web does, with python3 -m http.server
//                                (Last-Modified from the files' times, no Cache-Control), and
//                                open the folder's own address, /
//   revisit                      the page's address opened in a new tab, as a person comes back
//                                to it (where a reload would ask the server about the page)
//   down CODE | up CODE          a key event by KeyboardEvent.code
//   touch TARGET | lift          a finger put on the on-screen key of that code (or the
//                                canvas or the keypad's toggle, TARGET "canvas" or "toggle")
//                                as real touch input, or lifted; in Firefox the mouse's button
//   pixels                       the canvas as base64 RGB, rows top first
//   png PATH                     the canvas saved as a PNG file
//   pagepng PATH                 the whole page saved as a PNG file
//   nowebgl                      the page reloaded in a browser that gives its canvases no WebGL
//   refuse BYTES                 the page reloaded in a browser whose WebGL refuses every texture
//                                upload of BYTES bytes or more, as a GPU short of memory does
//                                (OUT_OF_MEMORY from the next getError)
//   phone [landscape] [DPR]      the page reloaded as a phone shows it: 360 by 740 CSS
//                                pixels in portrait (740 by 360 on its side), a touch
//                                screen, DPR device pixels a CSS pixel (1) (Chromium only)
//   heard                        what a screen reader hears of the page, from the browser's
//                                accessibility tree: "CANVAS NAME|LIVE REGION TEXT"
//   restart                      clicks the page's Start again button
//   mend                         the files hidden at open served again
//   status                       the line under the canvas
//   dialog                       "open CAPTION|TEXT" or "closed"
//   ok                           clicks the dialog's OK button
//   eval EXPRESSION              the page's value of the expression, as JSON
//   hide | show                  another tab brought to the front over the page, or the page
//                                brought back and that tab closed; the page's visibilityState
//   browserpid                   the browser's process id (its processes are its descendants)
//   url                          the page's address
//   served                       bytes served since the page was opened (by python, requests)
//   offline on|off               the network cut off (or given back) as DevTools does it, for
//                                the page and its service workers; in Firefox, whose WebDriver
//                                BiDi has no such switch, the server stops (and is not given back)
//   reload                       the page loaded again, as a person reloads it
//   workers on|off               whether the pages opened from now on use service workers
//   installable                  "installable", or what keeps Chromium from offering to
//                                install the page, as its Application panel lists it
//   quit
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const {serve, mend, servePython, stopPython, stopServing, servedBytes, resetServed} = require('./driver-serve.cjs');

const [modulesDir, browserProgram, browserName = 'chromium'] = process.argv.slice(2);
const puppeteer = require(path.resolve(modulesDir, 'puppeteer-core'));

// Headless WebGL on the CPU, and a browser that talks to nothing but the page.
const FLAGS = [
  '--headless=new', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--no-sandbox', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];

let browser = null;
let page = null;
let cover = null; // the tab in front of the page while it is hidden
let profile = null;
let finger = null; // the touch on the page, while a finger is down
let bypassWorkers = false; // a first visit's load for the figures, with no kept files
let link = null; // {download, upload, latency} for throttled loads, or null
let compositing = 'software';
let pageAddress = '';

function address() {
  return pageAddress;
}

async function open(folder, hidden) {
  stopPython();
  const elsewhere = /^https?:\/\//.test(folder);
  pageAddress = elsewhere ? folder : await serve(path.resolve(folder), hidden);
  return openTab();
}

async function openPython(folder) {
  pageAddress = await servePython(path.resolve(folder));
  return openTab();
}

async function openTab() {
  if (!browser)
    browser = await launch();
  await closeCover();
  // The new tab first: a headless browser left without one may end its
  // session ("Session with given id not found").
  const previous = page;
  page = await browser.newPage();
  if (previous)
    await previous.close();
  page.on('pageerror', (error) => process.stderr.write(`page error: ${error.message}\n`));
  page.on('console', (message) => process.stderr.write(`page: ${message.text()}\n`));
  if (bypassWorkers)
    await page.setBypassServiceWorker(true);
  if (link)
    await applyLink();
  resetServed();
  // A throttled load event may come long after the page has started.
  await page.goto(address(), link ? {waitUntil: 'domcontentloaded', timeout: 180000} : {});
  return 'ok';
}

// The next browser's compositing; the running one, if of the other kind, is closed.
async function setCompositing(kind) {
  if (kind !== 'gpu' && kind !== 'software')
    throw new Error('compositing is gpu or software');
  if (kind !== compositing)
    await closeBrowser();
  compositing = kind;
  return 'ok';
}

function launch() {
  const viewport = {width: 800, height: 600, deviceScaleFactor: 1};
  if (browserName == 'firefox') {
    // Over WebDriver BiDi, in a profile of puppeteer's own making.
    return puppeteer.launch({
      browser: 'firefox', executablePath: browserProgram, headless: false, defaultViewport: viewport,
    });
  }
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'orvanel-chromium-'));
  const args = compositing === 'software' ? FLAGS.concat(['--disable-gpu']) : FLAGS;
  return puppeteer.launch({
    executablePath: browserProgram, headless: true, args, userDataDir: profile, defaultViewport: viewport,
  });
}

// A finger on the middle of the target, scrolled into view first: in
// Chromium a touch through CDP's Input.dispatchTouchEvent. Firefox's BiDi
// touch actions refuse puppeteer's touch points on Linux (NS_ERROR_ILLEGAL_VALUE),
// so there it is the mouse's button, pressed through BiDi's input actions.
const TARGETS = {canvas: '#canvas', toggle: '#keypad-toggle'};

async function touch(target) {
  const selector = TARGETS[target] || `[data-key="${target}"]`;
  const element = await page.$(selector);
  if (!element)
    throw new Error('no ' + selector + ' on the page');
  await element.evaluate((e) => e.scrollIntoView({block: 'center'}));
  const box = await element.boundingBox();
  if (!box)
    throw new Error(selector + ' is not shown');
  const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
  if (browserName == 'firefox') {
    await page.mouse.move(x, y);
    await page.mouse.down();
    finger = page.mouse;
  } else {
    finger = await page.touchscreen.touchStart(x, y);
  }
  return 'ok';
}

async function lift() {
  if (finger)
    await (finger === page.mouse ? page.mouse.up() : finger.end());
  finger = null;
  return 'ok';
}

async function closeCover() {
  if (cover)
    await cover.close();
  cover = null;
}

// As a person hides a page: another tab is brought to the front.
async function hide() {
  if (!cover)
    cover = await browser.newPage();
  await cover.bringToFront();
  return page.evaluate(() => document.visibilityState);
}

async function show() {
  await page.bringToFront();
  await closeCover();
  return page.evaluate(() => document.visibilityState);
}

// The canvas as the page shows it: drawn into a 2D canvas of the program's
// view size (its drawing buffer may hold more device pixels) and read there.
function canvasPixels() {
  return page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const copy = document.createElement('canvas');
    copy.width = +canvas.dataset.viewWidth || canvas.width;
    copy.height = +canvas.dataset.viewHeight || canvas.height;
    const context = copy.getContext('2d');
    context.drawImage(canvas, 0, 0, copy.width, copy.height);
    const rgba = context.getImageData(0, 0, copy.width, copy.height).data;
    let binary = '';
    for (let i = 0; i < rgba.length; i += 4)
      binary += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    return copy.width + ' ' + copy.height + ' ' + btoa(binary);
  });
}

// As DevTools' Offline: the page's and every service worker's network. A
// worker's conditions belong to the session that set them, so the network
// is given back through the same one.
const workerSessions = new Map(); // service worker target -> its CDP session

async function setOffline(on) {
  if (browserName == 'firefox') {
    if (!on)
      throw new Error('the server stopped for Firefox\'s offline is not started again');
    stopServing();
    return 'ok';
  }
  await page.setOfflineMode(on);
  for (const target of browser.targets().filter((t) => t.type() === 'service_worker')) {
    if (!workerSessions.has(target)) {
      const session = await target.createCDPSession();
      await session.send('Network.enable');
      workerSessions.set(target, session);
    }
    await workerSessions.get(target).send('Network.emulateNetworkConditions',
                                          {offline: on, latency: 0, downloadThroughput: -1, uploadThroughput: -1});
  }
  return 'ok';
}

// What a screen reader is given: the canvas's accessible name and the live
// region's text, from the browser's accessibility tree (not the page's DOM).
async function heard() {
  if (browserName == 'firefox')
    return heardThroughQueries();
  const tree = await page.accessibility.snapshot({interestingOnly: false});
  let image = '';
  let live = '';
  const visit = (node) => {
    if ((node.role === 'image' || node.role === 'img') && !image)
      image = node.name || '';
    if (node.role === 'status')
      live = (node.children || []).map((child) => child.name || '').join('') || node.name || '';
    (node.children || []).forEach(visit);
  };
  visit(tree);
  return image + '|' + live;
}

// Firefox gives puppeteer no whole tree over WebDriver BiDi, but finds
// nodes in its accessibility tree by role and name: the canvas's name and
// the live region are each confirmed there, the region's words read from
// it.
async function heardThroughQueries() {
  // Names in the tree have their runs of spaces made one; the role is "image".
  const label = await page.$eval('#canvas', (canvas) => canvas.getAttribute('aria-label') || '');
  const name = label.replace(/\s+/g, ' ');
  const image = await page.$(`::-p-aria([name=${JSON.stringify(name)}][role="image"])`);
  if (!image)
    return `error: no picture named "${name}" in Firefox's accessibility tree`;
  const live = await page.$('::-p-aria([role="status"])');
  if (!live)
    return 'error: no status region in Firefox\'s accessibility tree';
  return name + '|' + await live.evaluate((region) => region.textContent);
}

// As DevTools' throttling: every request of the page slower and later, and
// none answered from the HTTP cache, so that every byte crosses the link.
async function applyLink() {
  await page.setCacheEnabled(!link);
  await page.emulateNetworkConditions(link);
}

// The link of the open page and of those opened from now on (0 kbit/s: the machine's own).
async function setLink(kbits, latency) {
  link = kbits > 0 ? {download: kbits * 1000 / 8, upload: kbits * 1000 / 8, latency} : null;
  if (page)
    await applyLink();
  return 'ok';
}

// Chromium's own verdict on the web app manifest, its icons and the worker.
async function installability() {
  const session = await page.createCDPSession();
  const {installabilityErrors} = await session.send('Page.getInstallabilityErrors');
  await session.detach();
  if (!installabilityErrors.length)
    return 'installable';
  return installabilityErrors.map((error) =>
    [error.errorId, ...error.errorArguments.map((argument) => argument.name + '=' + argument.value)].join(' '))
    .join('; ');
}

async function command(line) {
  const [verb, ...rest] = line.trim().split(/\s+/);
  const argument = line.trim().slice(verb.length).trim();
  switch (verb) {
  case 'open':
    return open(rest[0], rest.slice(1));
  case 'openpython':
    return openPython(rest[0]);
  case 'revisit':
    return openTab();
  case 'down':
    await page.keyboard.down(rest[0]);
    return 'ok';
  case 'up':
    await page.keyboard.up(rest[0]);
    return 'ok';
  case 'touch':
    return touch(rest[0]);
  case 'lift':
    return lift();
  case 'pixels':
    return canvasPixels();
  case 'png':
    await (await page.$('canvas')).screenshot({path: argument});
    return 'ok';
  case 'nowebgl':
    await page.evaluateOnNewDocument(() => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function(kind, ...rest) {
        return /webgl/.test(kind) ? null : getContext.call(this, kind, ...rest);
      };
    });
    await page.reload();
    return 'ok';
  case 'refuse':
    await page.evaluateOnNewDocument((least) => {
      for (const kind of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
        if (!kind)
          continue;
        const {texImage2D, getError} = kind.prototype;
        kind.prototype.texImage2D = function(...rest) {
          const pixels = rest[rest.length - 1];
          if (pixels && pixels.byteLength >= least) {
            this.refusedUpload = true;
            return;
          }
          return texImage2D.apply(this, rest);
        };
        kind.prototype.getError = function() {
          if (!this.refusedUpload)
            return getError.call(this);
          this.refusedUpload = false;
          return this.OUT_OF_MEMORY;
        };
      }
    }, +rest[0]);
    await page.reload();
    return 'ok';
  case 'phone': {
    const landscape = rest.includes('landscape');
    const scale = +rest.filter((word) => word !== 'landscape')[0] || 1;
    await page.emulate({
      userAgent: await browser.userAgent(),
      viewport: {width: landscape ? 740 : 360, height: landscape ? 360 : 740, deviceScaleFactor: scale,
                 isMobile: true, hasTouch: true, isLandscape: landscape},
    });
    await page.reload();
    return 'ok';
  }
  case 'heard':
    return heard();
  case 'mend':
    mend();
    return 'ok';
  case 'restart':
    await page.click('#restart');
    return 'ok';
  case 'pagepng':
    await page.screenshot({path: argument, fullPage: true});
    return 'ok';
  case 'status':
    return page.$eval('#status', (element) => element.textContent);
  case 'dialog':
    return page.$eval('#box', (box) => box.open ?
      'open ' + box.querySelector('.caption').textContent + '|' + box.querySelector('.text').textContent :
      'closed');
  case 'ok':
    await page.click('#box button');
    return 'ok';
  case 'eval':
    return JSON.stringify(await page.evaluate(argument));
  case 'hide':
    return hide();
  case 'show':
    return show();
  case 'browserpid':
    return String(browser.process().pid);
  case 'url':
    return address();
  case 'served':
    return String(servedBytes());
  case 'offline':
    return setOffline(rest[0] === 'on');
  case 'installable':
    return installability();
  case 'network':
    return setLink(rest[0] === 'off' ? 0 : +rest[0], +rest[1] || 0);
  case 'compositing':
    return setCompositing(rest[0]);
  case 'workers':
    bypassWorkers = rest[0] === 'off';
    return 'ok';
  case 'reload':
    resetServed();
    await page.reload();
    return 'ok';
  case 'quit':
    return 'bye';
  default:
    throw new Error('unknown command ' + verb);
  }
}

async function closeBrowser() {
  if (browser)
    await browser.close().catch(() => {});
  if (profile)
    fs.rmSync(profile, {recursive: true, force: true});
  browser = page = cover = profile = null;
}

async function finish() {
  await closeBrowser();
  stopServing();
}

async function main() {
  const lines = readline.createInterface({input: process.stdin});
  for await (const line of lines) {
    if (!line.trim())
      continue;
    let reply;
    try {
      reply = await command(line);
    } catch (error) {
      reply = 'error: ' + String(error.message || error).replace(/\n/g, ' ');
    }
    process.stdout.write(reply + '\n');
    if (reply === 'bye')
      break;
  }
  await finish();
  process.exit(0);
}

main();
