// The page in a real browser: the system's chromium, headless, driven as a person would
// drive it, each picture checked against vuriduz-headless's --image of the same state.
// usage: node page_test.js SITE_DIR VURIDUZ_HEADLESS ART_DIR OUT_DIR
// Prints one line a check; exit status 0 when all pass, 1 when one fails, 2 when the
// test could not run at all.
'use strict';
const assert = require('assert');
const {spawnSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const b = require('./browser');

const [site, headless, art, out] = process.argv.slice(2);
if (!out) {
  console.error('usage: node page_test.js SITE_DIR VURIDUZ_HEADLESS ART_DIR OUT_DIR');
  process.exit(2);
}
fs.mkdirSync(out, {recursive: true});

// The pictures of vuriduz-headless: the same tree, the same keys, the frame the page shows;
// `options` of its own (the monitor's) before them, after the records followed as the
// page follows them; `args` for the program, as the page starts it on a drop. Its size,
// and its RGB bytes.
function headlessPicture(name, root, keys, frame, options = [], args = []) {
  const file = path.join(out, name + '.headless.ppm');
  const limit = String(Math.ceil(frame / 70) + 5);
  // The run ends at the limit as Ctrl-Break does: its exit status is the program's.
  const run = spawnSync(headless, ['--sauce-settings', 'on', ...options, '--root', root,
                                   '--cwd', root, '--keys', keys,
                                   '--limit', limit, '--image', `${frame}:${file}`, '--', ...args],
                        {stdio: ['ignore', 'ignore', 'pipe']});
  if (run.error || run.status === 2) throw new Error('vuriduz-headless: ' + (run.error || run.stderr));
  const bytes = fs.readFileSync(file);
  const [, width, height] = bytes.subarray(0, 32).toString('latin1').match(/^P6\s+(\d+)\s+(\d+)/);
  return {width: +width, height: +height, rgb: bytes.subarray(bytes.length - width * height * 3)};
}

// The canvas equals the headless picture of the same keys at the frame the canvas shows.
async function expectSamePicture(page, name, root, keys, options = [], args = []) {
  const shown = await b.canvasPicture(page);
  b.writePpm(path.join(out, name + '.page.ppm'), shown);
  const picture = headlessPicture(name, root, keys, shown.frame, options, args);
  assert.deepStrictEqual([shown.width, shown.height], [picture.width, picture.height],
                         `${name}: the canvas's size`);
  const expected = picture.rgb;
  let differ = 0;
  for (let i = 0; i < expected.length; i += 3) {
    if (expected[i] !== shown.rgb[i] || expected[i + 1] !== shown.rgb[i + 1] ||
        expected[i + 2] !== shown.rgb[i + 2]) {
      ++differ;
    }
  }
  assert.strictEqual(differ, 0, `${name}: ${differ} pixels differ from frame ${shown.frame}`);
  return shown.frame;
}

// Waits until the picture stands still (the scroll's momentum spent) for half a second of
// the machine's frames: the scan line it shows.
async function settledScanLine(page) {
  let last = -2, since = 0;
  for (let tries = 0; tries < 600; ++tries) {
    const now = await b.state(page);
    if (now.scanLine !== last) {
      last = now.scanLine;
      since = now.frame;
    } else if (now.frame - since >= 35) {
      return last;
    }
    await b.sleep(100);
  }
  throw new Error('the picture never stopped moving');
}

// How many times the program has started on the page.
const starts = (page) => page.evaluate(() => window.vuriduz.runs.started);

// Waits for the program's next start after `before` starts, and for its start-up to be long
// over (as the first screen's check waits for it).
async function startedAgain(page, before) {
  await page.waitForFunction((n) => window.vuriduz.runs.started > n && window.vuriduz.running() &&
                                    Module._vuriduz_web_frame_count() > 150,
                             {timeout: 60000}, before);
}

// Drops `files` on the page through its chooser: what the page said of the drop (within
// `timeout` ms), and how long it took to say it, once the program it started on them is up.
async function drop(page, files, timeout = 10000) {
  const before = await starts(page);
  await page.evaluate(() => { window.vuriduz.lastDrop = null; });
  const started = Date.now();
  await (await page.$('#files')).uploadFile(...files);
  await page.waitForFunction(() => window.vuriduz.lastDrop, {timeout});
  const said = {...await lastDrop(page), seconds: (Date.now() - started) / 1000};
  if (said.added) await startedAgain(page, before);
  return said;
}

async function press(page, key, times = 1) {
  for (let i = 0; i < times; ++i) {
    await page.keyboard.press(key);
    await b.sleep(60);
  }
}

// A picture nobody has seen: rows of coloured blocks and shades from a fixed seed, tall
// enough to scroll, with a SAUCE-less plain ending.
function unseenPicture(seed = 20261230) {
  const next = (n) => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return (seed >>> 8) % n;
  };
  const glyphs = [0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xFE, 0x2A, 0x2B, 0x4F];
  const bytes = [];
  const text = (s) => bytes.push(...Buffer.from(s, 'latin1'));
  for (let row = 0; row < 70; ++row) {
    for (let col = 0; col < 79; col += 1 + next(3)) {
      text(`\x1b[${next(2)};${30 + next(8)};${40 + next(8)}m`);
      for (let run = next(4); run >= 0; --run) bytes.push(glyphs[next(glyphs.length)]);
    }
    text(`\x1b[0m row ${row}\r\n`);
  }
  return Buffer.from(bytes);
}

// A picture of a few lines with a SAUCE record, whose title the browser lists.
function titledPicture(title, text) {
  const sauce = Buffer.alloc(128);
  sauce.write('SAUCE00', 0, 'latin1');
  sauce.write(title, 7, 'latin1');
  sauce[94] = 1;  // character data
  sauce[95] = 1;  // ANSI
  return Buffer.concat([Buffer.from(`\x1b[1;33m${text}\x1b[0m\r\n\x1a`, 'latin1'), sauce]);
}

function crc32(bytes) {
  let c = -1;
  for (const byte of bytes) {
    c ^= byte;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  }
  return (c ^ -1) >>> 0;
}

// A ZIP of [{name, data, stored, encrypted, declared}]: deflated unless stored; `declared`
// an uncompressed size other than the data's (a BigInt: in a ZIP64 extra field). Gives the
// bytes and where each member's data starts.
function zipOf(members) {
  const parts = [], central = [], dataAt = [];
  let offset = 0;
  for (const m of members) {
    const name = Buffer.from(m.name, 'latin1');
    const data = Buffer.from(m.data);
    const body = m.stored ? data : zlib.deflateRawSync(data);
    const wide = typeof m.declared === 'bigint';
    const extra = Buffer.alloc(wide ? 12 : 0);
    if (wide) {
      extra.writeUInt16LE(1, 0);
      extra.writeUInt16LE(8, 2);
      extra.writeBigUInt64LE(m.declared, 4);
    }
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(wide ? 45 : 20, 4);
    local.writeUInt16LE(m.encrypted ? 1 : 0, 6);
    local.writeUInt16LE(m.stored ? 0 : 8, 8);
    local.writeUInt32LE(crc32(data), 14);
    local.writeUInt32LE(body.length, 18);
    local.writeUInt32LE(wide ? 0xFFFFFFFF : m.declared ?? data.length, 22);
    local.writeUInt16LE(name.length, 26);
    local.writeUInt16LE(extra.length, 28);
    const record = Buffer.alloc(46);
    record.writeUInt32LE(0x02014b50, 0);
    record.writeUInt16LE(20, 4);
    local.copy(record, 6, 4, 30);
    record.writeUInt32LE(offset, 42);
    parts.push(local, name, extra, body);
    central.push(record, name, extra);
    dataAt.push(offset + 30 + name.length + extra.length);
    offset += 30 + name.length + extra.length + body.length;
  }
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(members.length, 8);
  end.writeUInt16LE(members.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return {bytes: Buffer.concat([...parts, directory, end]), dataAt};
}

// A ZIP of `records` central records, each a small picture by its name, all over one local
// header and one deflate stream of zeros about a gigabyte long: every record costs a
// decoder a start on the stream, whatever it declares.
function sharedStreamZip(records) {
  // Flushed pieces of one stream, byte-aligned, and the empty last block after them.
  const piece = zlib.deflateRawSync(Buffer.alloc(16 << 20), {finishFlush: zlib.constants.Z_SYNC_FLUSH});
  const stream = Buffer.concat([...Array(64).fill(piece), Buffer.from([3, 0])]);
  const name = Buffer.from('shared.ans');
  const local = Buffer.alloc(30);
  local.writeUInt32LE(0x04034b50, 0);
  local.writeUInt16LE(20, 4);
  local.writeUInt16LE(8, 8);
  local.writeUInt32LE(stream.length, 18);
  local.writeUInt32LE(2000, 22);
  local.writeUInt16LE(name.length, 26);
  const central = [];
  for (let i = 0; i < records; ++i) {
    const own = Buffer.from(`P${String(i).padStart(4, '0')}.ANS`);
    const record = Buffer.alloc(46);
    record.writeUInt32LE(0x02014b50, 0);
    record.writeUInt16LE(20, 4);
    local.copy(record, 6, 4, 30);
    record.writeUInt16LE(own.length, 28);
    central.push(record, own);
  }
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(records, 8);
  end.writeUInt16LE(records, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(30 + name.length + stream.length, 16);
  return Buffer.concat([local, name, stream, directory, end]);
}

// A tar of [{name, data}], ustar headers, as gzip makes it smaller.
function tarGzOf(members) {
  const blocks = [];
  for (const m of members) {
    const data = Buffer.from(m.data);
    const header = Buffer.alloc(512);
    header.write(m.name, 0, 'latin1');
    header.write('0000644\0', 100, 'latin1');
    header.write(data.length.toString(8).padStart(11, '0') + '\0', 124, 'latin1');
    header.write('        ', 148, 'latin1');
    header.write('0', 156, 'latin1');
    header.write('ustar\x0000', 257, 'latin1');
    header.write((header.reduce((sum, byte) => sum + byte, 0)).toString(8).padStart(6, '0') + '\0 ',
                 148, 'latin1');
    blocks.push(header, data, Buffer.alloc((512 - data.length % 512) % 512));
  }
  return zlib.gzipSync(Buffer.concat([...blocks, Buffer.alloc(1024)]));
}

// The sound's envelope: mean magnitude over steps of about 50 ms. Running sums of the
// magnitudes give the envelope from any sample on, so that two sounds can be aligned to
// the sample before their envelopes are compared: on a grid of whole steps, a live run's
// music, which starts where its host lets it, would lie up to half a step off.
const kEnvelopeStep = 2486;
function magnitudeSums(samples, scale) {
  const sums = new Float64Array(samples.length + 1);
  for (let i = 0; i < samples.length; ++i) sums[i + 1] = sums[i] + Math.abs(samples[i]) * scale;
  return sums;
}
function envelopeFrom(sums, from, steps) {
  const out = new Float64Array(steps);
  for (let i = 0; i < steps; ++i) {
    out[i] = (sums[from + (i + 1) * kEnvelopeStep] - sums[from + i * kEnvelopeStep]) / kEnvelopeStep;
  }
  return out;
}

// Where in `reference` (16-bit samples) the envelope of `heard` (samples in [-1, 1)) fits
// best, to the sample, and how well (Pearson); with both envelopes there.
function envelopeMatch(heard, reference) {
  const steps = Math.floor(heard.length / kEnvelopeStep);
  const mine = envelopeFrom(magnitudeSums(heard, 1), 0, steps);
  const sums = magnitudeSums(reference, 1 / 32768);
  let mx = 0, mxx = 0;
  for (const x of mine) mx += x;
  mx /= steps;
  for (const x of mine) mxx += (x - mx) * (x - mx);
  let best = {correlation: -1, from: 0};
  for (let from = 0; from + steps * kEnvelopeStep < sums.length; ++from) {
    let sy = 0, syy = 0, sxy = 0;
    for (let i = 0; i < steps; ++i) {
      const y = sums[from + (i + 1) * kEnvelopeStep] - sums[from + i * kEnvelopeStep];
      sy += y;
      syy += y * y;
      sxy += (mine[i] - mx) * y;
    }
    const vy = syy - (sy * sy) / steps;
    const r = sxy / Math.sqrt(mxx * vy || 1);
    if (r > best.correlation) best = {correlation: r, from};
  }
  return {...best, mine, theirs: envelopeFrom(sums, best.from, steps)};
}

// The page's last drop, and the line it said.
function lastDrop(page) {
  return page.evaluate(() => ({...window.vuriduz.lastDrop,
                               message: document.getElementById('message').textContent}));
}

// The page's file system below each directory of `dirs` ({key: path}): paths, directories
// with a '/', members without read permission marked.
function listings(page, dirs) {
  return page.evaluate((dirs) => {
    const listing = (dir, under = '') => Module.FS.readdir(dir + under).sort().flatMap((n) => {
      if (n[0] === '.') return [];
      const shown = under ? under.slice(1) + '/' + n : n;
      const mode = Module.FS.stat(dir + under + '/' + n).mode;
      if (Module.FS.isDir(mode)) return [shown + '/', ...listing(dir, under + '/' + n)];
      return [shown + ((mode & 0o444) === 0 ? ' unreadable' : '')];
    });
    return Object.fromEntries(Object.entries(dirs).map(([key, dir]) => [key, listing(dir)]));
  }, dirs);
}

const results = [];
async function check(name, body) {
  try {
    await body();
    results.push(true);
    console.log('ok   ' + name);
  } catch (e) {
    results.push(false);
    console.log('FAIL ' + name + ': ' + (e && e.message ? e.message : e));
  }
}

(async () => {
  const server = await b.serve(site);
  const chromium = await b.launch();
  const problems = [];
  // The tree the dropped files make, for the headless runs after the drop.
  const dropped = path.join(out, 'dropped-tree');
  fs.rmSync(dropped, {recursive: true, force: true});
  fs.cpSync(art, dropped, {recursive: true});
  try {
    const page = await b.openPage(chromium.browser, `http://127.0.0.1:${server.address().port}/`,
                                  problems);
    // The browser screen once the start-up has long finished.
    await page.waitForFunction(() => Module._vuriduz_web_frame_count() > 150);

    await check('the first screen is the headless one', async () => {
      await expectSamePicture(page, 'browser', art, '');
    });

    // Nothing moves on the browser screen: a second of the machine's frames, and the page
    // drew nothing, asked for no animation frame, and the machine did not wake for each frame.
    await check('a picture at rest costs the page no drawing', async () => {
      const before = await page.evaluate(() => ({frame: Module._vuriduz_web_frame_count(),
                                                 serial: Module._vuriduz_web_picture_serial(),
                                                 draws: window.vuriduz.drawStats.frames,
                                                 wakes: Module.vuriduzYields}));
      await page.waitForFunction((f) => Module._vuriduz_web_frame_count() >= f + 70, {}, before.frame);
      const after = await page.evaluate(() => ({serial: Module._vuriduz_web_picture_serial(),
                                                draws: window.vuriduz.drawStats.frames,
                                                wakes: Module.vuriduzYields}));
      assert.strictEqual(after.serial, before.serial, 'the picture changed');
      assert.strictEqual(after.draws, before.draws, 'the page drew');
      assert.ok(after.wakes - before.wakes < 70, `${after.wakes - before.wakes} wake-ups in 70 frames`);
    });

    await check('a click starts the sound, and it is not silent', async () => {
      await page.mouse.click(750, 450);
      await page.waitForFunction(() => window.vuriduz.audio.context.state === 'running',
                                 {timeout: 60000});
      await page.evaluate(() => { window.vuriduz.audio.peak = 0; });
      const audio = await b.until(() => page.evaluate(() => ({
        rate: window.vuriduz.audio.context.sampleRate,
        worklet: !!window.vuriduz.audio.node,
        peak: window.vuriduz.audio.peak,
      })), (a) => a.worklet && a.peak > 0.01, 'the music through the audio worklet');
      assert.ok(audio.worklet, 'no audio worklet');
      assert.ok(audio.peak > 0.01, `peak ${audio.peak}`);
    });

    // The music as played, against --wav of a run from the same start: found at its place
    // in the run, with the same envelope, as loud, and without gaps. (Not the same samples:
    // the program starts the music on the first timer tick after its start-up, which the
    // page's clock may make a tick later than the virtual clock's.)
    await check('the sound played is the run\'s music, without gaps', async () => {
      const played = await page.evaluate(async () => {
        const samples = await window.vuriduz.capture(4);
        const bytes = new Uint8Array(samples.buffer);
        let text = '';
        for (let i = 0; i < bytes.length; i += 8192) {
          text += String.fromCharCode(...bytes.subarray(i, i + 8192));
        }
        return {rate: window.vuriduz.audio.context.sampleRate,
                at: Module._vuriduz_web_frame_count(), samples: btoa(text)};
      });
      assert.strictEqual(played.rate, 49716, 'the context runs at another rate');
      const bytes = Buffer.from(played.samples, 'base64');
      const heard = new Float32Array(bytes.buffer.slice(bytes.byteOffset,
                                                        bytes.byteOffset + bytes.length));
      const wav = path.join(out, 'music.wav');
      const run = spawnSync(headless, ['--root', art, '--cwd', art, '--limit',
                                       String(Math.ceil(played.at / 70) + 10), '--wav', wav],
                            {stdio: 'ignore'});
      assert.ok(!run.error && run.status !== 2, 'vuriduz-headless --wav failed');
      const data = fs.readFileSync(wav);
      const body = data.indexOf('data') + 8;
      const reference = new Int16Array(
          data.buffer.slice(data.byteOffset + body, data.byteOffset + data.length - 1 & ~1));
      const best = envelopeMatch(heard, reference);
      const seconds = best.from / 49716;
      const level = (a) => a.reduce((s, v) => s + v, 0);
      const loudness = level(best.mine) / level(best.theirs);
      console.log(`     found at ${seconds.toFixed(3)} s of the run (the page at ` +
                  `${(played.at / 70.086).toFixed(2)} s), envelope correlation ` +
                  `${best.correlation.toFixed(4)}, level ${loudness.toFixed(3)} of --wav's`);
      // 4 s ending before the page's clock at the capture's end, less what was queued.
      assert.ok(seconds > played.at / 70.086 - 4.5 && seconds < played.at / 70.086,
                `the music is at ${seconds} s`);
      assert.ok(Math.abs(loudness - 1) < 0.1, `level ${loudness}`);
      assert.ok(best.correlation >= 0.99, `envelope correlation ${best.correlation}`);
      let silent = 0;
      for (let i = 0; i < heard.length; ++i) {
        silent = heard[i] === 0 ? silent + 1 : 0;
        assert.ok(silent < 124, `a gap at ${(i / 49716).toFixed(3)} s of the capture`);
      }
    });

    // LANDSCAP.ANS is the fourth entry (after A-VERY~1.ANS, COLOURS.ANS and HARBOUR.ANS)
    // and taller than the screen.
    const openKeys = 'wait:10 down down down enter wait:50';
    await check('keys open a picture and scroll it', async () => {
      await press(page, 'ArrowDown', 3);
      await press(page, 'Enter');
      const top = await settledScanLine(page);
      await press(page, 'ArrowDown', 6);
      const moved = await settledScanLine(page);
      assert.ok(moved > top, `the scan line stayed at ${top}`);
      await press(page, 'End');
      const bottom = await settledScanLine(page);
      assert.ok(bottom > moved, `End left the scan line at ${bottom}`);
      await expectSamePicture(page, 'picture-end', art, openKeys + ' end wait:50');
    });

    await check('Esc goes back to the browser', async () => {
      await press(page, 'Escape');
      await settledScanLine(page);
      await expectSamePicture(page, 'back', art, openKeys + ' end wait:50 esc wait:50');
    });

    await check('dropped files land in the current directory, the huge one refused', async () => {
      const picture = path.join(out, 'zebra stripes, never seen.ans');
      fs.writeFileSync(picture, unseenPicture());
      const binary = path.join(out, 'binary.dat');
      fs.writeFileSync(binary, Buffer.from(Array.from({length: 5000}, (_, i) => (i * 37) & 255)));
      const huge = path.join(out, 'huge.bin');
      fs.writeFileSync(huge, '');
      fs.truncateSync(huge, 65 * 1024 * 1024);
      const said = await drop(page, [picture, binary, huge]);
      const files = await page.evaluate(() => Module.FS.readdir('/c'));
      assert.deepStrictEqual(said.refused, ['huge.bin']);
      assert.strictEqual(said.added, 2);
      assert.match(said.message, /browsing them.*huge\.bin/);
      assert.ok(files.includes('zebra stripes, never seen.ans'), files.join(' '));
      fs.copyFileSync(picture, path.join(dropped, path.basename(picture)));
      fs.copyFileSync(binary, path.join(dropped, path.basename(binary)));
    });

    // The program started again on the drop, in the directory it went to: the picture's
    // alias is the last file.
    const droppedKeys = 'wait:10 end up up up enter wait:50';
    await check('a dropped picture opens as the headless run shows it', async () => {
      await press(page, 'End');
      await press(page, 'ArrowUp', 3);
      await press(page, 'Enter');
      await settledScanLine(page);
      await expectSamePicture(page, 'dropped', dropped, droppedKeys);
      await press(page, 'End');
      await settledScanLine(page);
      await expectSamePicture(page, 'dropped-end', dropped, droppedKeys + ' end wait:50');
    });

    // The monitor's keys: F4 8 dots, F3 iCE colours, F5 the aspects in turn; the canvas
    // as --dots 8 --ice shows the same frame, its place on the page as the aspect wants.
    const monitor = () => page.evaluate(() => {
      const c = document.getElementById('screen');
      return {width: c.width, height: c.height, cssWidth: parseFloat(c.style.width),
              cssHeight: parseFloat(c.style.height), room: [innerWidth, innerHeight - 24]};
    });
    await check('F3, F4 and F5 set the monitor', async () => {
      await press(page, 'Escape');
      await settledScanLine(page);
      await press(page, 'F4');
      await press(page, 'F3');
      await b.sleep(200);
      const keys = droppedKeys + ' end wait:50 esc wait:50';
      await expectSamePicture(page, 'monitor-keys', dropped, keys, ['--ice', '--dots', '8']);
      let shown = await monitor();
      assert.deepStrictEqual([shown.cssWidth, shown.cssHeight], [1280, 800], 'square, 8 dots');
      await press(page, 'F5');
      shown = await b.until(monitor, (m) => m.width === 640 && m.cssWidth !== 1280, '4:3');
      assert.deepStrictEqual([shown.width, shown.height], [640, 400], '4:3: the canvas');
      // The square picture's height (800: twice 400 fits the room), four thirds as wide.
      assert.deepStrictEqual([shown.cssWidth, shown.cssHeight], [1067, 800],
                             '4:3: ' + JSON.stringify(shown));
      await press(page, 'F5');
      shown = await b.until(monitor, (m) => m.cssWidth === m.room[0] && m.cssHeight === m.room[1],
                            'stretched');
      assert.deepStrictEqual([shown.cssWidth, shown.cssHeight], shown.room, 'stretched');
      // Stretched, the canvas holds the frame at the largest integer scale in the room.
      assert.deepStrictEqual([shown.width, shown.height], [1280, 800], 'stretched: the canvas');
      await press(page, 'F5');
      await press(page, 'F4');
      await press(page, 'F3');
      shown = await b.until(monitor, (m) => m.width === 720 && m.cssWidth === 1440,
                            'back to square, 9 dots');
      assert.deepStrictEqual([shown.width, shown.cssWidth, shown.cssHeight], [720, 1440, 800],
                             'back to square, 9 dots');
      await expectSamePicture(page, 'monitor-keys-back', dropped, keys);
    });

    await check('F10-F12 set the page\'s gain', async () => {
      const gain = () => page.evaluate(() => window.vuriduz.audio.gain.gain.value);
      await press(page, 'F10');
      assert.strictEqual(await gain(), 0, 'muted');
      await press(page, 'F10');
      assert.strictEqual(await gain(), 1, 'unmuted');
      await press(page, 'F11');
      assert.ok(Math.abs(await gain() - 0.9) < 1e-6, 'a step down');
      await press(page, 'F12');
      assert.strictEqual(await gain(), 1, 'a step up');
    });

    // A picture whose SAUCE record asks for iCE colours, 8 dots and the legacy aspect:
    // the page follows it while it is viewed, and the browser has the user's back.
    await check('a picture\'s SAUCE settings hold for its viewing', async () => {
      const name = 'zz-ice.ans';
      const sauce = Buffer.alloc(128);
      sauce.write('SAUCE00', 0, 'latin1');
      sauce[94] = 1;  // character data
      sauce[95] = 1;  // ANSI
      sauce[105] = 0x0B;  // non-blink, 8 dots, legacy aspect
      const body = Buffer.from('\x1b[5;44;33m bright background \x1b[0m\x1b[1;45m iCE \x1b[0m\r\n' +
                                   '\xdb\xdc\xdf\xb0\xb1\xb2 eight dots\r\n\x1a', 'latin1');
      const file = path.join(out, name);
      fs.writeFileSync(file, Buffer.concat([body, sauce]));
      fs.copyFileSync(file, path.join(dropped, name));
      // A picture dropped alone is shown at once, and the title names it.
      const said = await drop(page, [file]);
      assert.match(said.message, /showing it/);
      await settledScanLine(page);
      await expectSamePicture(page, 'sauce', dropped, '',
                              ['--sauce-settings', 'off', '--ice', '--dots', '8'], [name]);
      assert.strictEqual(await page.title(), 'Vuriduz \u2014 zz-ice.ans');
      const shown = await monitor();
      assert.ok(Math.abs(shown.cssWidth * 3 - shown.cssHeight * 4) <= 4, JSON.stringify(shown));
      // The program started on a picture ends with Esc, and starts again in its directory.
      const before = await starts(page);
      await press(page, 'Escape');
      await startedAgain(page, before);
      await expectSamePicture(page, 'sauce-back', dropped, '');
      assert.strictEqual(await page.title(), 'Vuriduz \u2014 /c');
      const back = await monitor();
      assert.deepStrictEqual([back.width, back.cssWidth, back.cssHeight], [720, 1440, 800]);
    });

    // An art pack dropped on the page: a directory, as on the host, whose browser screen and
    // members are the host's. Hostile names stay inside it, an encrypted member is listed and
    // opens to nothing, a pack inside it opens as well.
    const pack = zipOf([
      {name: 'stored.ans', data: titledPicture('Stored as it was', 'stored'), stored: true},
      {name: 'tall.ans', data: unseenPicture(777)},
      {name: '../escape.ans', data: titledPicture('Climbed out and stayed in', 'escape')},
      {name: 'pieces\\deep.ans', data: titledPicture('A backslash', 'deep')},
      {name: '/pieces//second.ans\0tail', data: titledPicture('Empty parts', 'second')},
      {name: 'locked.ans', data: titledPicture('Never seen', 'locked'), stored: true, encrypted: true},
      {name: 'nested.zip', data: zipOf([{name: 'inner.ans', data: titledPicture('Two packs down', 'inner')}]).bytes},
    ]);
    // A pack dropped alone is browsed at once, as `vuriduz PACK` browses it.
    const packKeys = 'wait:10';
    const packArgs = ['art pack.zip'];
    await check('a dropped pack is the host\'s directory, a pack inside it too', async () => {
      const file = path.join(out, 'art pack.zip');
      fs.writeFileSync(file, pack.bytes);
      fs.copyFileSync(file, path.join(dropped, path.basename(file)));
      const said = await drop(page, [file]);
      const pieces = await page.evaluate(
          () => Module.FS.readdir('/c/art pack.zip/pieces').filter((n) => n[0] !== '.'));
      assert.deepStrictEqual([said.packs, said.refused, pieces],
                             [['art pack.zip'], [], ['deep.ans', 'second.ans']]);
      assert.match(said.message, /browsing it/);
      assert.strictEqual(await page.title(), 'Vuriduz \u2014 /c/art pack.zip');
      await settledScanLine(page);
      await expectSamePicture(page, 'pack', dropped, packKeys, [], packArgs);
      await press(page, 'End');
      await press(page, 'ArrowUp', 3);
      await press(page, 'Enter');
      await settledScanLine(page);
      await press(page, 'End');
      await settledScanLine(page);
      const memberKeys = packKeys + ' end up up up enter wait:50 end wait:50';
      await expectSamePicture(page, 'pack-member', dropped, memberKeys, [], packArgs);
      await press(page, 'Escape');
      await settledScanLine(page);
      await press(page, 'Home');
      await press(page, 'ArrowDown');
      await press(page, 'Enter');
      await settledScanLine(page);
      const nestedKeys = memberKeys + ' esc wait:50 home down enter wait:50';
      await expectSamePicture(page, 'pack-nested', dropped, nestedKeys, [], packArgs);
      // The encrypted member opens as on the host: to nothing.
      await press(page, 'Home');
      await press(page, 'Enter');
      await b.sleep(200);
      await press(page, 'End');
      await press(page, 'ArrowUp', 5);
      await press(page, 'Enter');
      await settledScanLine(page);
      await expectSamePicture(page, 'pack-locked', dropped,
                              nestedKeys + ' home enter wait:20 end up up up up up enter wait:50',
                              [], packArgs);
      await press(page, 'Escape');
      await b.sleep(200);
      await press(page, 'Home');
      await press(page, 'Enter');
      await settledScanLine(page);
    });

    // A bomb past the budget is refused whole; a pack cut short shows the members before
    // the cut, the one cut listed and unreadable; a member that inflates past what it
    // declares is unreadable, not a hang; a second member of one name is aliased; a tar.gz
    // opens as a ZIP does.
    await check('a pack bomb is refused, cut and lying packs show what reads', async () => {
      const files = {
        'bomb.zip': zipOf([{name: 'zeros.bin', data: Buffer.alloc(65 << 20)}]).bytes,
        'cut.zip': pack.bytes.subarray(0, pack.dataAt[2] + 3),
        'odd.zip': zipOf([
          {name: 'liar.bin', data: Buffer.alloc(65 << 20), declared: 100},
          {name: 'twice.ans', data: 'first'},
          {name: 'twice.ans', data: 'second'},
        ]).bytes,
        'tarred.tgz': tarGzOf([{name: 'a/one.ans', data: 'one'}, {name: '../two.ans', data: 'two'}]),
      };
      const paths = Object.entries(files).map(([name, bytes]) => {
        fs.writeFileSync(path.join(out, name), bytes);
        if (name !== 'bomb.zip') fs.writeFileSync(path.join(dropped, name), bytes);
        return path.join(out, name);
      });
      await drop(page, paths, 20000);
      const seen = {
        ...await lastDrop(page),
        bomb: await page.evaluate(() => Module.FS.analyzePath('/c/bomb.zip').exists),
        ...await listings(page, {cut: '/c/cut.zip', odd: '/c/odd.zip', tarred: '/c/tarred.tgz'}),
      };
      assert.deepStrictEqual([seen.refused, seen.packs, seen.bomb],
                             [['bomb.zip'], ['cut.zip', 'odd.zip', 'tarred.tgz'], false]);
      assert.match(seen.message, /Not added: bomb\.zip \(the page keeps 64 MiB/);
      assert.deepStrictEqual(seen.cut, ['escape.ans unreadable', 'stored.ans', 'tall.ans']);
      assert.deepStrictEqual(seen.odd, ['liar.bin unreadable', 'twice.ans', 'twice~2.ans']);
      assert.deepStrictEqual(seen.tarred, ['a/', 'a/one.ans', 'two.ans']);
      // However long what is said, the foot of the page stays one line, its labels whole.
      await page.setViewport({width: 700, height: 900});
      const foot = await page.evaluate(() => {
        const parts = [...document.querySelectorAll('#status > *')].map((e) => e.getBoundingClientRect());
        return {tops: parts.map((r) => r.top), right: Math.max(...parts.map((r) => r.right)),
                width: innerWidth, cut: document.getElementById('message').scrollWidth >
                                            document.getElementById('message').clientWidth};
      });
      await page.setViewport({width: 1500, height: 900});
      assert.ok(foot.cut, 'the message was not long enough to need cutting');
      assert.ok(foot.tops.every((top) => top === foot.tops[0]) && foot.right <= foot.width,
                JSON.stringify(foot));
    });

    // Inflating has a budget of its own, as on the host: a pack whose records all start one
    // stream of a gigabyte is refused within the time a person waits, whatever its records
    // declare; a member that declares more than its data could hold is unreadable, and its
    // pack is listed.
    await check('a pack that costs too much inflating is refused at once, a lying size is not', async () => {
      const files = {
        'shared.zip': sharedStreamZip(4096),
        'absurd.zip': zipOf([{name: 'absurd.bin', data: 'tiny', declared: 2n ** 63n},
                             {name: 'fine.ans', data: titledPicture('Beside a liar', 'fine')}]).bytes,
      };
      const paths = Object.entries(files).map(([name, bytes]) => {
        fs.writeFileSync(path.join(out, name), bytes);
        return path.join(out, name);
      });
      const seen = {...await drop(page, paths, 3000),
                    ...await listings(page, {absurd: '/c/absurd.zip'})};
      console.log(`     both read in ${seen.seconds} s`);
      assert.deepStrictEqual([seen.refused, seen.packs, seen.added], [['shared.zip'], ['absurd.zip'], 1]);
      assert.deepStrictEqual(seen.absurd, ['absurd.bin unreadable', 'fine.ans']);
      // The host's reader lists no member of such a pack today: the trees the later checks
      // compare leave it out.
      await page.evaluate(() => {
        for (const name of Module.FS.readdir('/c/absurd.zip')) {
          if (name[0] !== '.') Module.FS.unlink('/c/absurd.zip/' + name);
        }
        Module.FS.rmdir('/c/absurd.zip');
      });
    });

    await check('F2 downloads the picture as the page shows it', async () => {
      const downloads = path.join(out, 'downloads');
      fs.rmSync(downloads, {recursive: true, force: true});
      fs.mkdirSync(downloads);
      const session = await page.createCDPSession();
      await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
      await press(page, 'F2');
      const file = path.join(downloads, 'vuriduz-0001.png');
      // Chromium writes it under another name, then gives it its own.
      const png = await b.until(() => fs.existsSync(file) ? fs.readFileSync(file) : null,
                                (bytes) => bytes && bytes.length > 24, 'the download');
      assert.strictEqual(png.toString('latin1', 1, 4), 'PNG');
      assert.deepStrictEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1440, 800]);
      await session.detach();
    });

    await check('Shift+F2 records the page and downloads a WebM video when pressed again', async () => {
      const downloads = path.join(out, 'recordings');
      fs.rmSync(downloads, {recursive: true, force: true});
      fs.mkdirSync(downloads);
      const session = await page.createCDPSession();
      await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
      const message = () => page.evaluate(() => document.getElementById('message').textContent);
      const shiftF2 = async () => {
        await page.keyboard.down('Shift');
        await page.keyboard.press('F2');
        await page.keyboard.up('Shift');
      };
      await shiftF2();
      await page.waitForFunction(
          () => /^Recording:/.test(document.getElementById('message').textContent), {timeout: 60000});
      // Some frames into the recording: the page draws them as the machine makes them.
      const started = (await b.state(page)).frame;
      await page.waitForFunction((from) => Module._vuriduz_web_frame_count() >= from + 35,
                                 {timeout: 60000}, started);
      await shiftF2();
      const file = path.join(downloads, 'vuriduz-0001.webm');
      for (let i = 0; i < 100 && !(fs.existsSync(file) && fs.statSync(file).size > 0); ++i) {
        await b.sleep(100);
      }
      const video = fs.readFileSync(file);
      assert.strictEqual(video.readUInt32BE(0), 0x1a45dfa3, 'an EBML file');
      assert.ok(video.includes(Buffer.from('webm')), 'of the WebM kind');
      assert.match(await message(), /Recording vuriduz-0001\.webm/);
      await session.detach();
    });

    await check('a hidden page pauses, and goes on without catching up', async () => {
      const before = await b.state(page);
      const other = await chromium.browser.newPage();
      await other.bringToFront();
      const hidden = await b.until(() => page.evaluate(() => document.hidden), (h) => h,
                                   'the page hidden');
      assert.ok(hidden, 'the page never became hidden');
      const during = await b.state(page);
      await b.sleep(2000);
      const late = await b.state(page);
      assert.ok(late.frame - during.frame <= 2, `${late.frame - during.frame} frames while hidden`);
      await page.bringToFront();
      await other.close();
      await b.sleep(500);
      const after = await b.state(page);
      // About 0.7 s of frames shown: no burst for the two seconds away.
      const shown = after.frame - before.frame;
      assert.ok(shown < 70, `${shown} frames in 0.7 s of being shown`);
      assert.strictEqual(after.scanLine, before.scanLine);
    });

    await check('Esc in the browser ends the program, and the page starts it again with the drops', async () => {
      const before = await starts(page);
      const endings = await page.evaluate(() => window.vuriduz.runs.ended.length);
      await press(page, 'Escape');
      await page.waitForFunction((n) => window.vuriduz.runs.ended.length > n, {timeout: 60000},
                                 endings);
      const ended = await page.evaluate((n) => ({
        codes: window.vuriduz.runs.ended.slice(n),
        message: document.getElementById('message').textContent,
      }), endings);
      assert.deepStrictEqual(ended.codes, [0]);
      assert.match(ended.message, /ended \(exit code 0\): starting it again on drive C:, drops kept/);
      await startedAgain(page, before);
      assert.match(await lastDrop(page).then((d) => d.message),
                   /ended \(exit code 0\) and started again on drive C:, drops kept/);
      await expectSamePicture(page, 'started-again', dropped, '');
    });

    // Two browsers that keep the sound off: one without Web Audio, one whose context
    // never starts.
    await check('without sound the page says so, once, and the program runs', async () => {
      const cases = [
        {name: 'no Web Audio', setUp: () => { delete window.AudioContext; },
         message: /no audio: the music is off/},
        {name: 'a context that never starts',
         setUp: () => {
           Object.defineProperty(BaseAudioContext.prototype, 'state', {get: () => 'suspended'});
           AudioContext.prototype.resume = () => new Promise(() => {});
         },
         message: /keeps the sound off: the music is off/},
      ];
      for (const c of cases) {
        const quiet = await chromium.browser.newPage();
        await quiet.evaluateOnNewDocument(c.setUp);
        await quiet.goto(`http://127.0.0.1:${server.address().port}/`);
        await quiet.waitForFunction(() => window.vuriduz && window.vuriduz.running() &&
                                          Module._vuriduz_web_picture_serial() > 0);
        await quiet.mouse.click(750, 450);
        await quiet.keyboard.press('ArrowDown');
        const seen = await b.until(() => quiet.evaluate(() => ({
          message: document.getElementById('message').textContent,
          said: [...window.vuriduz.saidOnce],
        })), (m) => c.message.test(m.message), c.name);
        assert.match(seen.message, c.message, c.name + ': ' + JSON.stringify(seen));
        assert.strictEqual(seen.said.length, 1, c.name + ': ' + seen.said.join(' / '));
        await quiet.close();
      }
    });

    await check('no error in the page', async () => {
      assert.deepStrictEqual(problems, []);
    });
  } finally {
    await chromium.close();
    server.close();
  }
  const failed = results.filter((r) => !r).length;
  console.log(`${results.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
})().catch((e) => {
  console.error('page_test: ' + (e && e.message ? e.message : e));
  process.exit(2);
});

