// The gallery's page in the system's chromium, from file:// as a person opens it: a
// thumbnail shown for every picture of the index, each linking to its picture, and the
// filter narrowing the grid to what it names.
// usage: node page_test.js VURIDUZ_GALLERY SRC_DIR OUT_DIR
// Exit status 0 when every check passes, 1 when one fails, 2 when it could not run.
'use strict';
const assert = require('assert');
const {spawnSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const url = require('url');
const b = require('../../web/test/browser');

const [gallery, src, out] = process.argv.slice(2);
if (!out) {
  console.error('usage: node page_test.js VURIDUZ_GALLERY SRC_DIR OUT_DIR');
  process.exit(2);
}
fs.rmSync(out, {recursive: true, force: true});
const run = spawnSync(gallery, [src, out], {stdio: ['ignore', 'ignore', 'pipe']});
if (run.error || run.status !== 0) {
  console.error('vuriduz-gallery: ' + (run.error || run.stderr));
  process.exit(2);
}
const index = JSON.parse(fs.readFileSync(path.join(out, 'index.json'), 'utf8'));

async function main() {
  const chromium = await b.launch();
  const problems = [];
  try {
    const page = await chromium.browser.newPage();
    page.on('pageerror', (e) => problems.push('page: ' + String(e)));
    page.on('requestfailed', (r) => problems.push('failed: ' + r.url()));
    await page.goto(url.pathToFileURL(path.join(out, 'index.html')).href);
    // Lazy images load as they come into view: the page is walked to its end first.
    await page.waitForFunction(() => document.querySelectorAll('figure').length > 0);
    await page.evaluate(async () => {
      for (const img of document.querySelectorAll('img')) {
        img.loading = 'eager';
      }
    });
    await page.waitForFunction(
        () => [...document.querySelectorAll('img')].every((i) => i.complete && i.naturalWidth > 0),
        {timeout: 60000});
    const shown = await page.evaluate(() => [...document.querySelectorAll('figure')].map((f) => {
      const img = f.querySelector('img');
      const a = f.querySelector('a');
      return {thumb: img && decodeURIComponent(img.getAttribute('src')),
              width: img && img.naturalWidth, link: a && decodeURIComponent(a.getAttribute('href'))};
    }));
    assert.strictEqual(shown.length, index.pictures.length, 'one card a picture');
    index.pictures.forEach((p, i) => {
      assert.strictEqual(shown[i].thumb, p.thumb.path, `${p.path}: its thumbnail`);
      assert.strictEqual(shown[i].width, p.thumb.width, `${p.path}: the thumbnail's width`);
      assert.strictEqual(shown[i].link, p.png.path, `${p.path}: the link to its picture`);
    });
    console.log(`ok: ${shown.length} thumbnails shown, each linking to its picture`);

    const titled = index.pictures.find((p) => p.sauce && p.sauce.title);
    const word = titled.sauce.title.split(/\s+/)[0];
    const want = index.pictures.filter((p) => [p.sauce && p.sauce.title, p.sauce && p.sauce.author,
                                               p.sauce && p.sauce.group, p.path]
                                                  .filter(Boolean).join('\n').toLowerCase()
                                                  .includes(word.toLowerCase())).length;
    await page.type('#filter', word);
    await page.waitForFunction(
        (n) => [...document.querySelectorAll('figure')].filter((f) => !f.hidden).length === n,
        {timeout: 10000}, want);
    const totals = await page.$eval('#totals', (e) => e.textContent);
    assert.ok(totals.includes(`${index.totals.pictures} pictures`), `the totals: ${totals}`);
    console.log(`ok: the filter "${word}" shows ${want}; ${totals}`);
    assert.deepStrictEqual(problems, [], 'nothing failed to load');
  } finally {
    await chromium.close();
  }
}

main().then(() => process.exit(0), (e) => {
  console.error('FAIL: ' + (e && e.message || e));
  if (problems.length) console.error(problems.join('\n'));
  process.exit(1);
});
