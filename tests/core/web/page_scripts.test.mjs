// The page scripts and the local pages in real Chromium (Debian's, driven by playwright-core,
// headless), fed the exact bytes the program builds in.
// Environment: KESTAL_PAGE_DUMP (the kestal_page_dump program), KESTAL_NODE_TOOLS (the folder
// holding node_modules/playwright-core), KESTAL_ADDRESS_CORPUS, KESTAL_TEST_ARTIFACTS and
// optionally KESTAL_CHROMIUM. Exits with 77 (a skip) when Chromium or playwright-core is missing.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};
const chromiumPath = process.env.KESTAL_CHROMIUM || '/usr/bin/chromium';
const nodeTools = env('KESTAL_NODE_TOOLS');
if (!existsSync(chromiumPath) || !existsSync(path.join(nodeTools, 'node_modules', 'playwright-core'))) {
  console.log(`skipped: no ${chromiumPath} or no playwright-core under ${nodeTools}`);
  process.exit(77);
}
const { chromium } = createRequire(path.join(nodeTools, 'package.json'))('playwright-core');

const dump = (...args) => execFileSync(env('KESTAL_PAGE_DUMP'), args, { encoding: 'utf8' });
const windowOpenScript = dump('window-open');
const ipcChannelScript = dump('ipc-channel');
const artifacts = path.join(env('KESTAL_TEST_ARTIFACTS'), 'local-pages');

// Stands in for WebView2's channel; defined before the scripts, as WebView2's is.
const webviewStub = `
  window.__messages = [];
  window.chrome = window.chrome || {};
  window.chrome.webview = { postMessage: (message) => window.__messages.push(message) };`;
// Takes the place of the built-in window.open to record what the replacement hands it.
const builtInOpenRecorder = `
  window.__opened = [];
  window.open = function (...args) { window.__opened.push(args); return 'built-in result'; };`;

const origin = 'https://app.kestal.example';
let browser;

before(async () => {
  browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run'],
  });
});
after(async () => { await browser?.close(); });

// A page at `url` showing `html`, with the stub channel and the page scripts installed at
// document creation; nothing leaves the machine.
async function openPage(html, { url = `${origin}/pc/1`, colorScheme = 'dark', recordBuiltInOpen = false } = {}) {
  const context = await browser.newContext({ colorScheme, viewport: { width: 800, height: 600 } });
  await context.route('**/*', (route) => (route.request().isNavigationRequest()
    ? route.fulfill({ contentType: 'text/html; charset=utf-8', body: html })
    : route.abort()));
  await context.addInitScript(webviewStub + (recordBuiltInOpen ? builtInOpenRecorder : ''));
  await context.addInitScript(ipcChannelScript);
  await context.addInitScript(windowOpenScript);
  const page = await context.newPage();
  await page.goto(url);
  return { page, context, messages: () => page.evaluate(() => window.__messages) };
}

const plainPage = '<!doctype html><title>t</title><p>page</p>';

describe('window.open replacement', () => {
  test('an address goes to the built-in window.open with the same three arguments', async () => {
    const { page, context } = await openPage(plainPage, { recordBuiltInOpen: true });
    try {
      const cases = [
        [['/pc/2', '_blank', 'noopener'], ['/pc/2', '_blank', 'noopener']],
        [['https://elsewhere.example/'], ['https://elsewhere.example/', undefined, undefined]],
        [['about:blank#x', 'w'], ['about:blank#x', 'w', undefined]],
        [[0], [0, undefined, undefined]],
      ];
      for (const [args, forwarded] of cases) {
        const result = await page.evaluate((a) => {
          window.__opened.length = 0;
          return { returned: window.open(...a), opened: window.__opened };
        }, args);
        assert.equal(result.returned, 'built-in result', JSON.stringify(args));
        assert.deepEqual(result.opened, [forwarded], JSON.stringify(args));
      }
    } finally { await context.close(); }
  });

  test('a real window.open with an address reaches the new-window request', async () => {
    const { page, context, messages } = await openPage(plainPage);
    try {
      const [popup] = await Promise.all([
        page.waitForEvent('popup'),
        page.evaluate(() => { window.open('/pc/9?pid=3'); }),
      ]);
      assert.equal(popup.url(), `${origin}/pc/9?pid=3`);
      assert.deepEqual(await messages(), []);
    } finally { await context.close(); }
  });

  test('no address returns a stand-in and opens nothing', async () => {
    const { page, context, messages } = await openPage(plainPage, { recordBuiltInOpen: true });
    try {
      for (const call of ['window.open()', 'window.open(undefined, "w")', 'window.open(null)', 'window.open("")',
        'window.open("about:blank")', 'window.open({ toString: () => "about:blank" })']) {
        const standIn = await page.evaluate((c) => {
          const w = (0, eval)(c);
          return { closed: w.closed, opener: w.opener, focus: w.focus(), opened: window.__opened.length,
            hasLocation: typeof w.location.assign === 'function' && typeof w.location.replace === 'function' };
        }, call);
        assert.deepEqual(standIn, { closed: false, opener: null, focus: undefined, opened: 0, hasLocation: true }, call);
      }
      assert.deepEqual(await messages(), []);
    } finally { await context.close(); }
  });

  test('the first location change sends one "open:" message with the absolute address', async () => {
    const { page, context, messages } = await openPage(plainPage, { url: `${origin}/pc/1/view?x=1` });
    try {
      const cases = [
        ['w.location.href = to', '/pair?pid=5', `${origin}/pair?pid=5`],
        ['w.location.assign(to)', 'next', `${origin}/pc/1/next`],
        ['w.location.replace(to)', 'https://Elsewhere.EXAMPLE:443/a b', 'https://elsewhere.example/a%20b'],
        ['w.location.href = to', { stringForm: '//other.example/x' }, 'https://other.example/x'],
      ];
      for (const [use, to, absolute] of cases) {
        const result = await page.evaluate(({ use: u, to: t }) => {
          window.__messages.length = 0;
          const w = window.open();
          const go = new Function('w', 'to', u);
          go(w, typeof t === 'object' ? { toString: () => t.stringForm } : t);
          const closedAfterFirst = w.closed;
          w.location.href = '/second';
          w.location.assign('/third');
          w.location.replace('/fourth');
          return { messages: [...window.__messages], closedAfterFirst };
        }, { use, to });
        assert.deepEqual(result, { messages: [`open:${absolute}`], closedAfterFirst: true }, use);
      }
    } finally { await context.close(); }
  });

  test('close() before a location change sends nothing', async () => {
    const { page, context, messages } = await openPage(plainPage);
    try {
      const closed = await page.evaluate(() => {
        const w = window.open('');
        w.close();
        w.location.href = '/pc/2';
        w.location.assign('/pc/3');
        w.location.replace('/pc/4');
        return w.closed;
      });
      assert.equal(closed, true);
      assert.deepEqual(await messages(), []);
    } finally { await context.close(); }
  });

  test('closed is read-only', async () => {
    const { page, context } = await openPage(plainPage);
    try {
      const result = await page.evaluate(() => {
        const w = window.open();
        w.closed = true;
        const sloppy = w.closed;
        let strictThrew = false;
        try { (() => { 'use strict'; w.closed = true; })(); } catch (e) { strictThrew = e instanceof TypeError; }
        return { sloppy, strictThrew, after: w.closed };
      });
      assert.deepEqual(result, { sloppy: false, strictThrew: true, after: false });
    } finally { await context.close(); }
  });

  test('an address that cannot be resolved throws and leaves the stand-in usable', async () => {
    const { page, context, messages } = await openPage(plainPage);
    try {
      const result = await page.evaluate(() => {
        const w = window.open();
        let threw = false;
        try { w.location.href = 'http://['; } catch { threw = true; }
        const closedAfterBad = w.closed;
        w.location.assign('/pc/5');
        return { threw, closedAfterBad };
      });
      assert.deepEqual(result, { threw: true, closedAfterBad: false });
      assert.deepEqual(await messages(), [`open:${origin}/pc/5`]);
    } finally { await context.close(); }
  });
});

describe('window.ipc channel', () => {
  test('the page finds it before its own scripts and it hands text to the host', async () => {
    const html = '<!doctype html><script>window.__early = typeof window.ipc;</script><p>x</p>';
    const { page, context, messages } = await openPage(html);
    try {
      assert.equal(await page.evaluate(() => window.__early), 'object');
      await page.evaluate(() => { window.ipc.postMessage('keys:on'); window.ipc.postMessage('retry'); });
      assert.deepEqual(await messages(), ['keys:on', 'retry']);
    } finally { await context.close(); }
  });

  test('it is a read-only property holding a frozen object with only postMessage', async () => {
    const { page, context, messages } = await openPage(plainPage);
    try {
      const result = await page.evaluate(() => {
        const original = window.ipc;
        const descriptor = Object.getOwnPropertyDescriptor(window, 'ipc');
        window.ipc = { postMessage: () => {} };
        delete window.ipc;
        let redefineThrew = false;
        try { Object.defineProperty(window, 'ipc', { value: {} }); } catch (e) { redefineThrew = e instanceof TypeError; }
        original.postMessage = () => {};
        original.extra = 1;
        window.ipc.postMessage('still the host');
        return {
          same: window.ipc === original,
          writable: descriptor.writable,
          configurable: descriptor.configurable,
          frozen: Object.isFrozen(original),
          members: Object.getOwnPropertyNames(original),
          redefineThrew,
        };
      });
      assert.deepEqual(result, { same: true, writable: false, configurable: false, frozen: true,
        members: ['postMessage'], redefineThrew: true });
      assert.deepEqual(await messages(), ['still the host']);
    } finally { await context.close(); }
  });
});

describe('local pages', () => {
  const logPath = 'C:\\Users\\Ann\\AppData\\Roaming\\A&B <Kestal> "x"\\logs\\kestal.out.log';
  const pages = {
    starting: dump('starting'),
    failure: dump('failure', logPath),
  };
  const grounds = { dark: 'rgb(11, 18, 32)', light: 'rgb(255, 255, 255)' };

  test('the failure page shows the log path literally and its button sends "retry"', async () => {
    const { page, context, messages } = await openPage(pages.failure);
    try {
      assert.equal(await page.locator('code').textContent(), logPath);
      await page.getByRole('button', { name: 'Try again' }).click();
      assert.deepEqual(await messages(), ['retry']);
    } finally { await context.close(); }
  });

  for (const [name, html] of Object.entries(pages)) {
    for (const [colorScheme, ground] of Object.entries(grounds)) {
      test(`the ${name} page is centred on the ${colorScheme} ground`, async () => {
        const { page, context } = await openPage(html, { colorScheme });
        try {
          const look = await page.evaluate(() => {
            const box = document.querySelector('main').getBoundingClientRect();
            return { ground: getComputedStyle(document.body).backgroundColor,
              x: box.left + box.width / 2 - innerWidth / 2, y: box.top + box.height / 2 - innerHeight / 2 };
          });
          assert.equal(look.ground, ground);
          assert.ok(Math.abs(look.x) <= 1 && Math.abs(look.y) <= 1, `off centre by ${look.x}, ${look.y}`);
          mkdirSync(artifacts, { recursive: true });
          await page.screenshot({ path: path.join(artifacts, `${name}-${colorScheme}.png`) });
        } finally { await context.close(); }
      });
    }
  }
});

describe('address corpus', () => {
  test("Chromium's URL parser reads every address as the corpus says", async () => {
    const corpus = JSON.parse(readFileSync(env('KESTAL_ADDRESS_CORPUS'), 'utf8'));
    const page = await browser.newPage();
    try {
      const seen = await page.evaluate((addresses) => addresses.map((address) => {
        let u;
        try { u = new URL(address); } catch { return { parses: false }; }
        return { parses: true, scheme: u.protocol.slice(0, -1), host: u.hostname, port: u.port, href: u.href };
      }), corpus.cases.map((c) => c.address));
      assert.ok(corpus.cases.length > 0);
      corpus.cases.forEach((c, i) => {
        // Where Chromium is known to part from WHATWG the corpus says what Chromium makes of it.
        const { note, ...chromiumParse } = c.chromium ?? {};
        const expected = c.chromium ? chromiumParse
          : c.parses ? { parses: true, scheme: c.scheme, host: c.host, port: c.port, href: c.href }
            : { parses: false };
        assert.deepEqual(seen[i], expected, `${c.note}: ${JSON.stringify(c.address)}`);
      });
    } finally { await page.close(); }
  });
});
