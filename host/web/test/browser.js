// What the page's test and its benchmark share: the built page served from localhost
// (serve.js), the system's chromium started headless with puppeteer-core, and
// reads of the page's canvas and state.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const {serve} = require('./serve');

// The chromium on PATH (or $CHROMIUM), never one of puppeteer's own.
function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      if (fs.existsSync(file)) return file;
    }
  }
  return null;
}

// Headless, with a fresh profile, and without the background traffic a closed network
// refuses. The sandbox is off only for root, where chromium will not start with it.
async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vuriduz-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--autoplay-policy=user-gesture-required', '--user-data-dir=' + profile,
                '--window-size=1500,900'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: chromiumPath(), headless: true, args,
                                          ignoreDefaultArgs: ['--mute-audio'],
                                          defaultViewport: {width: 1500, height: 900}});
  return {browser, profile, close: async () => {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }};
}

// Opens the page and waits for the program's first picture.
async function openPage(browser, url, problems) {
  const page = await browser.newPage();
  page.setDefaultTimeout(60000);  // a bound for a failure on a busy machine, not a pace
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push('console: ' + m.text());
  });
  page.on('pageerror', (e) => problems.push('page: ' + String(e)));
  page.on('requestfailed', (r) => problems.push('failed: ' + r.url()));
  page.on('response', (r) => {
    if (r.status() >= 400) problems.push(r.status() + ': ' + r.url());
  });
  await page.goto(url);
  await page.waitForFunction(() => window.vuriduz && window.vuriduz.running() &&
                                   Module._vuriduz_web_picture_serial() > 0, {timeout: 60000});
  return page;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `get` until `ok` holds of what it gives, and gives that; a minute at most (only a
// failure waits that long), then throws with `what` and the last value.
async function until(get, ok, what, limitMs = 60000) {
  const end = Date.now() + limitMs;
  for (;;) {
    const value = await get();
    if (ok(value)) return value;
    if (Date.now() > end) throw new Error(`${what}: never came (last ${JSON.stringify(value)})`);
    await sleep(50);
  }
}

// The machine's state as the page's exports give it.
function state(page) {
  return page.evaluate(() => ({
    frame: Module._vuriduz_web_frame_count(),
    scanLine: Module._vuriduz_web_scan_line(),
    serial: Module._vuriduz_web_picture_serial(),
  }));
}

// The canvas as drawn, with the machine's frame it shows: taken when the canvas holds the
// program's newest picture (else after the next animation frame), as RGB bytes.
async function canvasPicture(page) {
  const end = Date.now() + 60000;
  while (Date.now() < end) {
    const shot = await page.evaluate(() => {
      const c = document.getElementById('screen');
      if (window.vuriduz.picture.serial !== Module._vuriduz_web_picture_serial()) return null;
      const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let text = '';
      for (let i = 0; i < rgba.length; i += 4) {
        text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
      }
      return {width: c.width, height: c.height, frame: Module._vuriduz_web_picture_frame(),
              rgb: btoa(text)};
    });
    if (shot) return {...shot, rgb: Buffer.from(shot.rgb, 'base64')};
    await sleep(20);
  }
  throw new Error('the canvas never caught up with the program');
}

function writePpm(file, picture) {
  fs.writeFileSync(file, Buffer.concat(
      [Buffer.from(`P6\n${picture.width} ${picture.height}\n255\n`), picture.rgb]));
}

module.exports = {serve, chromiumPath, launch, openPage, sleep, until, state, canvasPicture,
                  writePpm};
