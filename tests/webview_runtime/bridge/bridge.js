#!/usr/bin/env node
// The Linux side of the web view test runtime: our WebView2Loader.dll connects here, one
// connection per environment, and every web view it asks for is a page of Debian's chromium,
// driven through playwright-core. One browser context per user data folder, so web views of
// one folder share cookies and storage. Line-delimited JSON both ways; see README.md here.
'use strict';

const net = require('net');
const fs = require('fs');
const path = require('path');
const { execFile } = require('child_process');
const crypto = require('crypto');

const root = path.resolve(__dirname, '../../..');
function loadPlaywright() {
  try {
    return require('playwright-core');
  } catch {
    return require(path.join(root, 'build/cache/node/node_modules/playwright-core'));
  }
}
const { chromium } = loadPlaywright();

const options = { port: 0, portFile: null, chromium: process.env.KESTAL_CHROMIUM || '/usr/bin/chromium' };
for (let i = 2; i < process.argv.length; i++) {
  const arg = process.argv[i];
  if (arg === '--port') options.port = Number(process.argv[++i]);
  else if (arg === '--port-file') options.portFile = process.argv[++i];
  else if (arg === '--chromium') options.chromium = process.argv[++i];
  else { console.error(`bridge: unknown argument ${arg}`); process.exit(2); }
}

// The machine has no internet: these keep chromium from reaching out, and root needs --no-sandbox.
const chromiumArgs = ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run', '--disable-default-apps', '--disable-extensions'];

// The keys of the certificates in a PEM file, as Chromium names them: base64 of the SHA-256 of
// the DER SubjectPublicKeyInfo.
function publicKeyHashes(file) {
  const pem = fs.readFileSync(file, 'utf8');
  const blocks = pem.match(/-----BEGIN CERTIFICATE-----[\s\S]+?-----END CERTIFICATE-----/g) || [];
  if (blocks.length === 0) throw new Error(`no certificate in ${file}`);
  return blocks.map((block) => {
    const spki = new crypto.X509Certificate(block).publicKey.export({ type: 'spki', format: 'der' });
    return crypto.createHash('sha256').update(spki).digest('base64');
  });
}

// Stand-ins for the web app's public host: KESTAL_WEBVIEW_HOST_RULES sends its name to a
// loopback port, and only the certificate in KESTAL_WEBVIEW_TRUST_CERT is accepted without a
// chain to a root, for this run of the bridge only.
if (process.env.KESTAL_WEBVIEW_HOST_RULES) {
  chromiumArgs.push(`--host-resolver-rules=${process.env.KESTAL_WEBVIEW_HOST_RULES}`);
}
if (process.env.KESTAL_WEBVIEW_TRUST_CERT) {
  chromiumArgs.push(`--ignore-certificate-errors-spki-list=${publicKeyHashes(process.env.KESTAL_WEBVIEW_TRUST_CERT).join(',')}`);
}

const webErrorStatus = {
  'net::ERR_ABORTED': 14, 'net::ERR_FAILED': 14, 'net::ERR_CONNECTION_REFUSED': 12, 'net::ERR_CONNECTION_RESET': 10,
  'net::ERR_CONNECTION_ABORTED': 9, 'net::ERR_CONNECTION_CLOSED': 11, 'net::ERR_NAME_NOT_RESOLVED': 13,
  'net::ERR_TIMED_OUT': 7, 'net::ERR_CONNECTION_TIMED_OUT': 7, 'net::ERR_INVALID_RESPONSE': 8,
  'net::ERR_TOO_MANY_REDIRECTS': 15, 'net::ERR_CERT_COMMON_NAME_INVALID': 1, 'net::ERR_CERT_DATE_INVALID': 2,
  'net::ERR_CERT_AUTHORITY_INVALID': 5, 'net::ERR_ADDRESS_UNREACHABLE': 6,
};
// WebView2 counts a page the server answered with 400 or above as a failed navigation; its
// error status says more only for the answers that ask for credentials.
function httpErrorStatus(code) {
  return { 401: 17, 407: 18 }[code] ?? 0;
}
const pageShim = fs.readFileSync(path.join(__dirname, 'page_shim.js'), 'utf8');

const calls = [];
const browsers = new Map(); // additional arguments -> BrowserRecord, while it runs or its processes exit
const contexts = new Map(); // additional arguments and user data folder -> Promise<BrowserContext>
const views = new Map();    // view id -> View
let nextView = 0;
let nextEnvironment = 0;
// What tests asked of later creations: an HRESULT the next environment or controller creation
// completes with, and how long document scripts take to be added.
const failNext = { environment: [], controller: [] };
// Creations whose completion never comes, as WebView2 has been seen to leave them.
const hangNext = { environment: 0, controller: 0, script: 0 };
// When BrowserProcessExited comes after a browser failed: after ProcessFailed or before it, and
// how long after the other; WebView2 fixes neither.
const browserExit = { order: 'after', ms: 300 };
// HRESULT_FROM_WIN32(ERROR_INVALID_STATE).
const invalidState = 0x8007139f;
// E_ABORT: a creation cut short.
const aborted = 0x80004004;
const sessions = new Set();  // every environment's connection
// HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED): the old runtime's folder is gone.
const productUninstalled = 0x8007064e;
let scriptDelayMs = 0;
let endBrowserDuringCreation = false;

// WebView2 shows a page loaded from HTML text at about:blank, though it asked for it as data:.
function shownAddress(url) {
  return url.startsWith('data:') ? 'about:blank' : url;
}

// An environment's additional browser arguments as a command line holds them: separated by
// spaces, a double-quoted part kept whole without its quotes.
function splitArguments(text) {
  const found = [];
  let current = '';
  let quoted = false;
  let any = false;
  for (const c of text || '') {
    if (c === '"') { quoted = !quoted; any = true; }
    else if (c === ' ' && !quoted) { if (any) found.push(current); current = ''; any = false; }
    else { current += c; any = true; }
  }
  if (any) found.push(current);
  return found;
}

// Chromium takes the last of a repeated switch; the stand-in hosts' rules and the program's
// are joined into one list.
function browserArgs(extra) {
  const args = [...chromiumArgs];
  for (const arg of splitArguments(extra)) {
    const rules = '--host-resolver-rules=';
    const at = args.findIndex((a) => arg.startsWith(rules) && a.startsWith(rules));
    if (at >= 0) args[at] = `${args[at]},${arg.slice(rules.length)}`;
    else args.push(arg);
  }
  return args;
}

// One browser per set of additional arguments, as WebView2 starts one per environment options.
// Its record lives while it runs and while its processes exit; the environments bound to it hear
// BrowserProcessExited once they are all gone.
class BrowserRecord {
  constructor(extra) {
    Object.assign(this, { extra, sessions: new Set(), exiting: false, gone: false, updated: false, closing: false });
    this.goneNow = new Promise((resolve) => { this.markGone = resolve; });
    this.lostNow = new Promise((resolve) => { this.markLost = resolve; });  // the moment it stopped answering
    this.launched = chromium.launch({ executablePath: options.chromium, headless: true, args: browserArgs(extra) });
    this.launched.then((b) => b.on('disconnected', () => this.disconnected()), () => this.disconnected());
  }

  bind(session) {
    this.sessions.add(session);
    session.browser = this;
  }

  pages() { return [...views.values()].filter((view) => view.browser === this && !view.closed); }

  disconnected() {
    const crashed = !this.closing;
    this.exiting = true;
    this.markLost();
    for (const key of [...contexts.keys()]) if (key.startsWith(`${this.extra}\n`)) contexts.delete(key);
    const failPages = () => {
      for (const view of this.pages()) {
        view.responsive();
        view.failed(0);
      }
    };
    const report = () => {
      this.gone = true;
      if (browsers.get(this.extra) === this) browsers.delete(this.extra);
      for (const s of this.sessions) s.send({ ev: 'browserExited', kind: crashed ? 1 : 0 });
      this.markGone();
    };
    if (!crashed) setTimeout(report, browserExit.ms);
    else if (browserExit.order === 'before') { report(); setTimeout(failPages, browserExit.ms); }
    else { failPages(); setTimeout(report, browserExit.ms); }
  }

  // WebView2's browser ends once none of its web views is left; here only an updated one does,
  // so that the old version can go (see README).
  pageClosed() {
    if (!this.updated || this.exiting || this.pages().length) return;
    this.exiting = true;
    this.closing = true;
    for (const key of [...contexts.keys()]) if (key.startsWith(`${this.extra}\n`)) contexts.delete(key);
    this.launched.then((b) => b.close()).catch(() => this.disconnected());
  }
}

// The running browser for these arguments, started when there is none (or the last is exiting).
function launchBrowser(extra = '') {
  let record = browsers.get(extra);
  if (!record || record.exiting) {
    record = new BrowserRecord(extra);
    browsers.set(extra, record);
  }
  return record;
}

async function contextFor(folder, extra = '') {
  const key = `${extra}\n${folder}`;
  if (!contexts.has(key)) {
    contexts.set(key, launchBrowser(extra).launched.then((b) => b.newContext({ viewport: null })));
    contexts.get(key).catch(() => contexts.delete(key));
  }
  return contexts.get(key);
}

class View {
  constructor(session, id, page, cdp) {
    Object.assign(this, { session, id, page, cdp, asks: new Map(), nextAsk: 0, navigating: false, closed: false,
      busy: null, held: [], requested: 0, requestedAddress: '', nextDocument: null, laterScripts: null });
  }

  // From a NavigationStarting on until the navigation commits or ends, a script the program
  // asks for waits for the new document, as WebView2 runs it there.
  expectDocument() {
    if (this.nextDocument) return;
    let came;
    const promise = new Promise((resolve) => { came = resolve; });
    this.nextDocument = { promise, came };
  }

  documentCame() {
    const waiting = this.nextDocument;
    this.nextDocument = null;
    if (waiting) waiting.came();
  }

  send(fields) { if (!this.closed) this.session.send({ view: this.id, ...fields }); }

  // Puts a question to the program and waits for its answer.
  ask(fields) {
    if (this.closed) return Promise.resolve({});
    const ask = ++this.nextAsk;
    return new Promise((resolve) => {
      this.asks.set(ask, resolve);
      this.send({ ...fields, ask });
    });
  }

  answered(message) {
    const resolve = this.asks.get(message.ask);
    this.asks.delete(message.ask);
    if (resolve) resolve(message);
  }

  failed(kind) { this.send({ ev: 'processFailed', kind }); }

  // WebView2 reports a busy renderer again every few seconds until it answers; meanwhile the
  // program's navigations and scripts wait, as a renderer that runs no code finishes none.
  unresponsive() {
    if (this.busy || this.closed) return;
    this.failed(2);
    this.busy = setInterval(() => this.failed(2), 3000);
  }

  responsive() {
    if (!this.busy) return;
    clearInterval(this.busy);
    this.busy = null;
    for (const run of this.held.splice(0)) run();
  }

  // True when the request waits for the renderer to answer; it runs then.
  holds(run) {
    if (!this.busy) return false;
    this.held.push(run);
    return true;
  }

  title(title) {
    if (title === this.lastTitle) return;
    this.lastTitle = title;
    this.send({ ev: 'title', title });
  }

  async start(width, height, background) {
    const { page, cdp } = this;
    await page.exposeBinding('__kestalHost', (source, kind, data) => this.fromPage(source, kind, data));
    await page.addInitScript(pageShim);
    // The program's document scripts are added on this session, which needs its Page domain on.
    await cdp.send('Page.enable');
    // The environment's default colour (WEBVIEW2_DEFAULT_BACKGROUND_COLOR) is there before any frame.
    if (background) await this.setBackground(background);
    const { frameTree } = await cdp.send('Page.getFrameTree');
    this.mainFrameId = frameTree.frame.id;
    cdp.on('Fetch.requestPaused', (event) => this.documentRequest(event).catch(() => {}));
    await cdp.send('Fetch.enable', { patterns: [{ resourceType: 'Document', requestStage: 'Request' }] });
    page.on('framenavigated', (frame) => {
      if (frame !== page.mainFrame()) return;
      this.documentCame();
      // Chromium's error page has an address of its own; WebView2's Source stays the failed one.
      const shown = frame.url().startsWith('chrome-error:') ? this.requestedAddress : frame.url();
      this.send({ ev: 'source', uri: shownAddress(shown) });
    });
    page.on('response', (response) => {
      const request = response.request();
      if (request.isNavigationRequest() && request.frame() === page.mainFrame()) this.httpStatus = response.status();
    });
    page.on('load', () => this.loaded());
    page.on('requestfailed', (request) => {
      if (!request.isNavigationRequest() || request.frame() !== page.mainFrame()) return;
      this.documentCame();
      if (this.navigating) {
        this.navigating = false;
        const error = request.failure()?.errorText || '';
        const status = webErrorStatus[error] ?? 0;
        // WebView2's Source is already the failed address when NavigationCompleted reports the
        // failure; Chromium's error page may commit only after it. A cancelled load keeps the old.
        if (status !== 14) this.send({ ev: 'source', uri: shownAddress(this.requestedAddress) });
        this.send({ ev: 'navigationCompleted', success: false, status, http: 0, error });
      }
    });
    // Playwright reports only a page's first crash; the renderer's own notice comes every time.
    await cdp.send('Inspector.enable');
    cdp.on('Inspector.targetCrashed', () => {
      this.crashed = true;
      this.documentCame();
      this.responsive();
      this.failed(1);
    });
    // Popups the page script could not stop (a form posting to a new window) never stay open.
    page.on('popup', (popup) => popup.close().catch(() => {}));
    cdp.on('Page.screencastFrame', (frame) => {
      cdp.send('Page.screencastFrameAck', { sessionId: frame.sessionId }).catch(() => {});
      this.send({ ev: 'frame', png: frame.data });
    });
    await this.resize(width, height);
  }

  async setBackground({ r, g, b, a }) {
    await this.cdp.send('Emulation.setDefaultBackgroundColorOverride', { color: { r, g, b, a: a / 255 } });
  }

  // Bounds that leave the size as it was change nothing on screen, as in WebView2; restarting
  // the screencast for them would hold up every request queued behind them.
  async resize(width, height) {
    if (width <= 0 || height <= 0) return;
    if (this.size && this.size.width === width && this.size.height === height) return;
    this.size = { width, height };
    await this.page.setViewportSize(this.size);
    await this.restartScreencast();
  }

  async restartScreencast() {
    const { width, height } = this.size;
    await this.cdp.send('Page.stopScreencast').catch(() => {});
    await this.cdp.send('Page.startScreencast', { format: 'png', maxWidth: width, maxHeight: height });
  }

  async loaded() {
    // A new renderer after a crash draws nothing until the screencast starts again.
    if (this.crashed && this.size) {
      this.crashed = false;
      await this.restartScreencast().catch(() => {});
    }
    if (!this.navigating) return;
    this.navigating = false;
    this.title(await this.page.title().catch(() => ''));
    const http = this.httpStatus || 0;
    if (http >= 400) this.send({ ev: 'navigationCompleted', success: false, status: httpErrorStatus(http), http });
    else this.send({ ev: 'navigationCompleted', success: true, status: 0, http });
  }

  // Every document request of the main frame, redirects included, is the program's to refuse.
  async documentRequest(event) {
    if (event.frameId !== this.mainFrameId) {
      await this.cdp.send('Fetch.continueRequest', { requestId: event.requestId });
      return;
    }
    const uri = event.request.url + (event.request.urlFragment || '');
    this.navigating = true;
    this.requestedAddress = uri;
    this.httpStatus = 0;
    this.expectDocument();
    const answer = await this.ask({ ev: 'navigationStarting', uri, redirected: Boolean(event.redirectedRequestId),
      user: Boolean(event.request.hasUserGesture) });
    if (answer.cancel) this.documentCame();
    if (answer.cancel) await this.cdp.send('Fetch.failRequest', { requestId: event.requestId, errorReason: 'Aborted' });
    else await this.cdp.send('Fetch.continueRequest', { requestId: event.requestId });
  }

  async fromPage(source, kind, data) {
    if (source.frame !== this.page.mainFrame() && kind !== 'permission') return null;
    switch (kind) {
      case 'message':
        this.send({ ev: 'webMessage', source: shownAddress(source.frame.url()), json: data.json, text: data.text });
        return null;
      case 'title':
        this.title(data.title);
        return null;
      case 'fullScreen':
        this.send({ ev: 'fullScreen', on: data.on });
        return null;
      case 'newWindow':
        await this.ask({ ev: 'newWindow', uri: data.uri, user: data.user });
        return null;
      case 'permission': {
        const answer = await this.ask({ ev: 'permission', kind: data.kind, uri: data.uri, user: data.user });
        if (answer.state !== 'allow') return 'deny';
        await this.page.context().grantPermissions(['clipboard-read', 'clipboard-write'],
          { origin: new URL(data.uri).origin });
        return 'allow';
      }
      default:
        return null;
    }
  }

  // `mine` is the request's number, taken when the program asked, so that a request held while
  // the page is busy still yields to one the program asked for after it.
  async navigateToString(html, mine = ++this.requested) {
    const uri = `data:text/html;charset=utf-8;base64,${Buffer.from(html, 'utf8').toString('base64')}`;
    this.navigating = true;
    this.httpStatus = 0;
    this.expectDocument();
    const answer = await this.ask({ ev: 'navigationStarting', uri, redirected: false, user: false });
    // As in WebView2, a navigation the program asked for meanwhile cancels this one.
    const superseded = this.requested !== mine;
    if (answer.cancel || superseded) {
      this.documentCame();
      if (!superseded) this.navigating = false;
      this.send({ ev: 'navigationCompleted', success: false, status: 14 });
      return;
    }
    await this.cdp.send('Page.navigate', { url: uri });
  }

  // `afterStarting`: the program asked once a NavigationStarting was raised and before that
  // navigation ended; such a script runs in the document the navigation makes. Scripts run in
  // the order asked; `later` ones hold back none of the environment's other requests.
  executeScript(script, afterStarting) {
    const waitFor = (afterStarting && this.nextDocument?.promise) || this.laterScripts;
    if (!waitFor) return { now: this.evaluate(script) };
    const later = waitFor.then(() => this.evaluate(script));
    const tail = later.catch(() => {});
    this.laterScripts = tail;
    tail.then(() => { if (this.laterScripts === tail) this.laterScripts = null; });
    return { later };
  }

  async evaluate(script) {
    if (this.closed) throw new Error('the web view is closed');
    const result = await this.cdp.send('Runtime.evaluate', { expression: script, returnByValue: true,
      awaitPromise: false, userGesture: true });
    if (result.exceptionDetails || result.result.value === undefined) return 'null';
    return JSON.stringify(result.result.value) ?? 'null';
  }

  // Mouse and keyboard from the program's window, as trusted input.
  async input(message) {
    const mouseTypes = { down: 'mousePressed', up: 'mouseReleased', move: 'mouseMoved' };
    // Chromium grants full screen only to the page in front, as the window a person clicks is.
    if (message.kind === 'down') await this.page.bringToFront();
    if (mouseTypes[message.kind]) {
      await this.cdp.send('Input.dispatchMouseEvent', { type: mouseTypes[message.kind], x: message.x, y: message.y,
        button: message.button, buttons: message.button === 'left' ? 1 : message.button === 'right' ? 2 : 0,
        clickCount: message.kind === 'move' ? 0 : 1 });
    } else if (message.kind === 'wheel') {
      await this.cdp.send('Input.dispatchMouseEvent', { type: 'mouseWheel', x: message.x, y: message.y, deltaX: 0,
        deltaY: message.deltaY });
    } else if (message.kind === 'text') {
      await this.page.keyboard.insertText(message.text);
    } else if (message.kind === 'key') {
      await this.page.keyboard.press(message.key);
    }
  }

  async close() {
    if (this.closed) return;
    this.closed = true;
    if (this.busy) clearInterval(this.busy);
    this.busy = null;
    this.held = [];
    this.documentCame();
    views.delete(this.id);
    for (const resolve of this.asks.values()) resolve({});
    // An old browser starts to shut down as its last page goes, before the page is closed.
    if (this.browser) this.browser.pageClosed();
    await this.page.close().catch(() => {});
  }
}

class EnvironmentSession {
  constructor(socket, id) {
    Object.assign(this, { socket, id, views: new Set(), queue: Promise.resolve() });
  }

  send(message) {
    if (!this.socket.destroyed) this.socket.write(`${JSON.stringify(message)}\n`);
  }

  reply(message, fields) { this.send({ re: message.id, ...fields }); }

  // Answers go straight to the view that waits; everything else runs in the order sent.
  receive(message) {
    if (message.op === 'record') {
      calls.push({ env: this.id, call: message.call, args: message.args || {}, at: Math.round(performance.now()) });
      return;
    }
    if (message.op === 'answer') {
      views.get(message.view)?.answered(message);
      return;
    }
    this.queue = this.queue.then(() => this.handle(message)).catch((error) => {
      if (message.id !== undefined) this.reply(message, { ok: false, error: String(error.message || error) });
    });
  }

  async handle(message) {
    const view = views.get(message.view);
    switch (message.op) {
      case 'hello': {
        if (failNext.environment.length) {
          this.reply(message, { ok: false, hresult: failNext.environment.shift() });
          return;
        }
        if (hangNext.environment > 0) {
          hangNext.environment--;
          return;
        }
        const folder = message.folder || '';
        const extra = message.arguments || '';
        // As in WebView2, one user data folder serves one set of options at a time.
        const other = [...sessions].find((s) => s !== this && s.folder === folder && s.extra !== extra
          && s.browser && !s.browser.gone);
        if (other) {
          this.reply(message, { ok: false, hresult: invalidState });
          return;
        }
        this.folder = folder;
        this.extra = extra;
        // WebView2 hands an environment made while a browser for the folder still runs (its
        // processes exiting included) to that browser: after an update it is an old one too.
        const running = browsers.get(extra);
        if (running && running.exiting) {
          running.bind(this);
          this.joinedExiting = running;
          if (running.updated) {
            this.updated = true;
            this.updatedBrowser = running;
          }
          const b = await running.launched.catch(() => null);
          this.reply(message, { ok: true, version: b ? b.version() : '' });
          return;
        }
        await contextFor(this.folder, this.extra);
        const record = launchBrowser(this.extra);
        record.bind(this);
        const b = await record.launched;
        this.reply(message, { ok: true, version: b.version() });
        return;
      }
      case 'createView': {
        // After a runtime update the old version's folder goes once its browser has exited, and
        // an old environment can no longer start one.
        if (this.updated && this.updatedBrowser.exiting) await this.updatedBrowser.goneNow;
        if (this.updated && this.updatedBrowser.gone) {
          this.reply(message, { ok: false, hresult: productUninstalled });
          return;
        }
        // Made while its browser's processes were exiting, the environment was handed to a browser
        // that is gone by the time it could answer.
        if (this.joinedExiting) {
          await this.joinedExiting.goneNow;
          if (!this.updated) {
            this.joinedExiting = null;
            this.reply(message, { ok: false, hresult: invalidState });
            return;
          }
        }
        if (failNext.controller.length) {
          this.reply(message, { ok: false, hresult: failNext.controller.shift() });
          return;
        }
        if (hangNext.controller > 0) {
          hangNext.controller--;
          return;
        }
        // After the browser ended, as with WebView2, the same environment starts a new one.
        const context = await contextFor(this.folder, this.extra);
        const record = launchBrowser(this.extra);
        if (this.browser !== record) record.bind(this);
        let created = null;
        const build = (async () => {
          const page = await context.newPage();
          const cdp = await context.newCDPSession(page);
          created = new View(this, ++nextView, page, cdp);
          created.browser = record;
          views.set(created.id, created);
          this.views.add(created);
          await created.start(message.width, message.height, message.background);
        })();
        if (endBrowserDuringCreation) {
          endBrowserDuringCreation = false;
          endBrowsers();
        }
        // WebView2 fails a creation whose browser goes before it completes. Playwright may leave
        // a page it was opening in a killed browser unsettled for good, so the creation does not
        // wait for it.
        let outcome;
        try {
          outcome = await Promise.race([build.then(() => 'made'), record.lostNow.then(() => 'lost')]);
        } catch (error) {
          outcome = error;
        }
        if (outcome !== 'made') {
          // What was made of it goes, now or once Playwright settles.
          const drop = () => {
            if (!created) return;
            this.views.delete(created);
            created.close();
          };
          build.then(drop, drop);
          this.reply(message, outcome === 'lost' ? { ok: false, hresult: aborted }
            : { ok: false, error: String(outcome.message || outcome) });
          return;
        }
        this.reply(message, { ok: true, view: created.id });
        return;
      }
      case 'navigate': {
        if (!view) return;
        view.requested++;
        const navigate = () => view.cdp.send('Page.navigate', { url: message.uri }).catch(() => {});
        if (!view.holds(navigate)) navigate();
        return;
      }
      case 'navigateToString': {
        if (!view) return;
        const mine = ++view.requested;
        const show = () => view.navigateToString(message.html, mine).catch(() => {});
        if (!view.holds(show)) show();
        return;
      }
      case 'reload': {
        if (!view) return;
        view.requested++;
        const reload = () => view.cdp.send('Page.reload').catch(() => {});
        if (!view.holds(reload)) reload();
        return;
      }
      case 'addInitScript': {
        if (!view) throw new Error('no such web view');
        if (hangNext.script > 0) {
          hangNext.script--;
          return;
        }
        // As with WebView2, the script runs in every frame and is sure to run only in documents
        // created after its completion; navigations meanwhile are not held back for it.
        const add = () => view.cdp.send('Page.addScriptToEvaluateOnNewDocument', { source: message.script })
          .then(() => this.reply(message, { ok: true }),
            (error) => this.reply(message, { ok: false, error: String(error.message || error) }));
        if (scriptDelayMs > 0) setTimeout(add, scriptDelayMs);
        else await add();
        return;
      }
      case 'executeScript': {
        if (!view) throw new Error('no such web view');
        const run = () => {
          const { now, later } = view.executeScript(message.script, Boolean(message.afterStarting));
          const replied = (now || later).then((json) => this.reply(message, { ok: true, json }),
            (error) => this.reply(message, { ok: false, error: String(error.message || error) }));
          return now ? replied : undefined;
        };
        if (!view.holds(run)) await run();
        return;
      }
      case 'bounds':
        if (view) await view.resize(message.width, message.height);
        return;
      case 'background':
        if (view) await view.setBackground(message);
        return;
      case 'input':
        if (view) await view.input(message);
        return;
      case 'closeView':
        if (view) {
          this.views.delete(view);
          await view.close();
        }
        return;
      default:
        throw new Error(`unknown request ${message.op}`);
    }
  }

  ended() {
    for (const view of this.views) view.close();
    this.views.clear();
  }
}

function childProcesses() {
  return fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number).filter((pid) => {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === process.pid;
    } catch {
      return false;
    }
  });
}

// Kills the browsers, as a crash would: Playwright does not name their processes; they are the
// bridge's own children. False when there was none.
function endBrowsers() {
  return childProcesses().filter((pid) => { try { process.kill(pid, 'SIGKILL'); return true; } catch { return false; } })
    .length > 0;
}

function targets(message) {
  return message.view === undefined ? [...views.values()] : [views.get(message.view)].filter(Boolean);
}

// Requests of tests and ./dev run, one per connection.
async function control(message) {
  switch (message.do) {
    case 'calls':
      return calls.map((call) => JSON.stringify(call)).join('\n');
    case 'clearCalls':
      calls.length = 0;
      return JSON.stringify({ ok: true });
    case 'views': {
      // What each page shows, as a person would name it: its title and its first heading.
      const shown = await Promise.all([...views.values()].map(async (v) => ({
        view: v.id,
        url: v.page.url(),
        title: await v.page.title().catch(() => ''),
        heading: await v.page.locator('h1').first().innerText({ timeout: 1000 }).catch(() => ''),
      })));
      return JSON.stringify(shown);
    }
    case 'failNext':
      // {what: "environment" | "controller", hresult}: that creation completes late with it.
      if (!(message.what in failNext)) throw new Error(`no creation named ${message.what}`);
      failNext[message.what].push(Number(message.hresult));
      return JSON.stringify({ ok: true });
    case 'scriptDelay':
      scriptDelayMs = Number(message.ms) || 0;
      return JSON.stringify({ ok: true });
    case 'runtimeUpdated':
      // A newer runtime was installed: every environment made so far hears of it, and the
      // browsers running now are the old version's.
      for (const record of browsers.values()) record.updated = true;
      for (const s of sessions) {
        s.updated = true;
        s.updatedBrowser = s.browser || launchBrowser(s.extra || '');
        s.send({ ev: 'newBrowserVersion' });
      }
      for (const record of browsers.values()) record.pageClosed();
      return JSON.stringify({ ok: true });
    case 'hangNext':
      // {what: "environment" | "controller" | "script"}: that completion never comes.
      if (!(message.what in hangNext)) throw new Error(`no completion named ${message.what}`);
      hangNext[message.what]++;
      return JSON.stringify({ ok: true });
    case 'browserExit':
      // {order: "after" | "before", ms}: BrowserProcessExited that long after ProcessFailed, or before it.
      browserExit.order = message.order === 'before' ? 'before' : 'after';
      browserExit.ms = Number(message.ms) || 0;
      return JSON.stringify({ ok: true });
    case 'resetFaults':
      failNext.environment.length = 0;
      failNext.controller.length = 0;
      hangNext.environment = 0;
      hangNext.controller = 0;
      hangNext.script = 0;
      browserExit.order = 'after';
      browserExit.ms = 300;
      scriptDelayMs = 0;
      endBrowserDuringCreation = false;
      return JSON.stringify({ ok: true });
    case 'crashRenderer':
      for (const view of targets(message)) view.cdp.send('Page.crash').catch(() => {});
      return JSON.stringify({ ok: true });
    case 'processFailed':
      for (const view of targets(message)) {
        if (message.kind === 2) view.unresponsive();
        else view.failed(message.kind);
      }
      return JSON.stringify({ ok: true });
    case 'responsive':
      for (const view of targets(message)) view.responsive();
      return JSON.stringify({ ok: true });
    case 'endBrowser':
      // {during: "createView"}: once the next controller creation has asked Chromium for its page.
      if (message.during === 'createView') {
        endBrowserDuringCreation = true;
        return JSON.stringify({ ok: true });
      }
      return JSON.stringify({ ok: endBrowsers() });
    case 'click':
    case 'fill': {
      // What a person does in a page, as trusted input: buttons whose actions need a user
      // gesture (full screen) work from here too.
      const [view] = targets(message);
      if (!view || message.view === undefined) throw new Error('no such web view');
      if (message.do === 'click') {
        await view.page.bringToFront();
        await view.page.click(message.selector, { timeout: 10000, noWaitAfter: true });
      }
      else await view.page.fill(message.selector, message.value ?? '', { timeout: 10000, noWaitAfter: true });
      return JSON.stringify({ ok: true });
    }
    case 'evaluate': {
      // {view, expression, frame?}: the expression's value (promises awaited) in the page, or in
      // its first frame whose address begins with `frame`.
      const [view] = targets(message);
      if (!view || message.view === undefined) throw new Error('no such web view');
      const frame = message.frame === undefined ? view.page.mainFrame()
        : view.page.frames().find((f) => f.url().startsWith(message.frame));
      if (!frame) throw new Error(`no frame at ${message.frame}`);
      return JSON.stringify({ ok: true, value: await frame.evaluate(message.expression) });
    }
    case 'captureDisplay':
      await new Promise((resolve, reject) => execFile('import', ['-window', 'root', message.path],
        (error) => (error ? reject(error) : resolve())));
      return JSON.stringify({ ok: true });
    default:
      throw new Error(`unknown control request ${message.do}`);
  }
}

function lines(socket, onLine) {
  let pending = '';
  socket.setEncoding('utf8');
  socket.on('data', (chunk) => {
    pending += chunk;
    let end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const line = pending.slice(0, end);
      pending = pending.slice(end + 1);
      let message;
      try { message = JSON.parse(line); } catch { continue; }
      onLine(message);
    }
  });
}

const server = net.createServer((socket) => {
  socket.on('error', () => {});
  // Each line is a call or an event that WebView2 delivers at once in-process; Nagle's wait for
  // the peer's delayed acknowledgement would hold a small line back by up to 40 ms.
  socket.setNoDelay(true);
  let session = null;
  lines(socket, (message) => {
    if (session) { session.receive(message); return; }
    if (message.op === 'version') {
      calls.push({ env: 0, call: 'GetAvailableCoreWebView2BrowserVersionString', args: message });
      launchBrowser().launched.then((b) => ({ ok: true, version: b.version() }), (e) => ({ ok: false, error: e.message }))
        .then((reply) => socket.end(`${JSON.stringify(reply)}\n`));
    } else if (message.op === 'control') {
      control(message).then((text) => socket.end(`${text}\n`),
        (error) => socket.end(`${JSON.stringify({ ok: false, error: String(error.message || error) })}\n`));
    } else {
      session = new EnvironmentSession(socket, ++nextEnvironment);
      sessions.add(session);
      socket.on('close', () => {
        sessions.delete(session);
        session.ended();
      });
      session.receive(message);
    }
  });
});

async function shutdown() {
  server.close();
  for (const record of browsers.values()) {
    record.closing = true;
    const b = await record.launched.catch(() => null);
    if (b) await b.close().catch(() => {});
  }
  process.exit(0);
}
process.on('SIGTERM', shutdown);
process.on('SIGINT', shutdown);
// A browser killed while a page is being set up can leave Playwright's client told to make an
// object under a page it has already dropped; it throws that from a callback of its own, where
// no request can catch it. The page went with its browser, so the bridge carries on.
process.on('uncaughtException', (error) => {
  if (String(error?.message).startsWith('Cannot find parent object ')) {
    console.error(`bridge: ${error.message}, after its browser went; carrying on`);
    return;
  }
  console.error(error);
  process.exit(1);
});

server.listen(options.port, '127.0.0.1', () => {
  const address = `127.0.0.1:${server.address().port}`;
  if (options.portFile) fs.writeFileSync(options.portFile, `${address}\n`);
  console.log(`bridge listening on ${address}`);
});
