// The page's cost in headless chromium: drawing and CPU, on a still screen and while a
// tall picture scrolls, with the music playing.
// usage: node page_bench.js SITE_DIR [SECONDS]   (make bench-web)
// Drawing: how many pictures a second the page drew (it draws at an animation frame, and
// only after the picture changed), the intervals between them, and the time each took.
// CPU: the page's main thread, where the program runs, as chromium counts its tasks; and
// all of chromium's processes together, from /proc, which takes in the audio thread and
// the compositor. The benchmark itself asks for no animation frames.
'use strict';
const fs = require('fs');
const b = require('../../host/web/test/browser');

const [site, secondsArg] = process.argv.slice(2);
const seconds = Number(secondsArg || 5);
if (!site || !(seconds > 0)) {
  console.error('usage: node page_bench.js SITE_DIR [SECONDS]');
  process.exit(2);
}

// User and system time of a process and all below it, in seconds: in all, and by the kind of
// chromium process (its --type, "browser" for the first).
function treeCpu(pid) {
  const tick = 100;  // USER_HZ on Linux
  const children = new Map();
  const cpu = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
      cpu.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / tick);
    } catch (e) {
      // The process ended while we looked.
    }
  }
  const kinds = {};
  let total = 0;
  for (const stack = [pid]; stack.length;) {
    const p = stack.pop();
    let kind = 'browser';
    try {
      const args = fs.readFileSync(`/proc/${p}/cmdline`, 'utf8');
      const type = /--type=([\w-]+)/.exec(args);
      const service = /--utility-sub-type=[\w.]*?(\w+)\.mojom/.exec(args);
      if (type) kind = service ? service[1] : type[1];
    } catch (e) {
      // Gone.
    }
    kinds[kind] = (kinds[kind] || 0) + (cpu.get(p) || 0);
    total += cpu.get(p) || 0;
    stack.push(...(children.get(p) || []));
  }
  return {total, kinds};
}

// The page's drawings, from now on.
function startDrawLog(page) {
  return page.evaluate(() => {
    window.vuriduz.drawStats.log = [];
    window.benchDraw = {...window.vuriduz.drawStats};
  });
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

async function measure(page, session, pid, name, during) {
  await startDrawLog(page);
  const metrics0 = (await session.send('Performance.getMetrics')).metrics;
  const cpu0 = treeCpu(pid);
  const yields0 = await page.evaluate(() => Module.vuriduzYields || 0);
  const t0 = Date.now();
  await during();
  const wall = (Date.now() - t0) / 1000;
  const cpu1 = treeCpu(pid);
  const metrics1 = (await session.send('Performance.getMetrics')).metrics;
  const page1 = await page.evaluate(() => {
    const draw = window.vuriduz.drawStats;
    const result = {times: draw.log, drawn: draw.drawn - window.benchDraw.drawn,
                    drawMs: draw.drawMs - window.benchDraw.drawMs,
                    calls: draw.frames - window.benchDraw.frames,
                    yields: Module.vuriduzYields || 0};
    draw.log = null;
    return result;
  });
  const metric = (list, key) => list.find((m) => m.name === key).value;
  const task = metric(metrics1, 'TaskDuration') - metric(metrics0, 'TaskDuration');
  const script = metric(metrics1, 'ScriptDuration') - metric(metrics0, 'ScriptDuration');
  const intervals = page1.times.slice(1).map((t, i) => t - page1.times[i]).sort((x, y) => x - y);
  const spread = intervals.length === 0 ? 'no intervals' :
      `interval p50 ${percentile(intervals, 0.5).toFixed(2)} ms, ` +
      `p95 ${percentile(intervals, 0.95).toFixed(2)}, max ${intervals[intervals.length - 1].toFixed(2)}`;
  console.log(`${name.padEnd(10)} ${(page1.calls / wall).toFixed(1).padStart(5)} draws/s ` +
              `(${spread})  ` +
              `draw ${page1.calls ? (page1.drawMs / page1.calls).toFixed(3) : '-'} ms, ` +
              `${(page1.drawn / wall).toFixed(1)} pictures/s  ` +
              `main thread ${(100 * task / wall).toFixed(1)} % (script ${(100 * script / wall).toFixed(1)} %)  ` +
              `chromium ${(100 * (cpu1.total - cpu0.total) / wall).toFixed(1)} % (` +
              Object.keys(cpu1.kinds).sort().map((k) =>
                  `${k} ${(100 * (cpu1.kinds[k] - (cpu0.kinds[k] || 0)) / wall).toFixed(1)}`).join(', ') +
              ')  ' +
              `${((page1.yields - yields0) / wall).toFixed(0)} yields/s`);
}

(async () => {
  const server = await b.serve(site);
  const chromium = await b.launch();
  const problems = [];
  try {
    const page = await b.openPage(chromium.browser, `http://127.0.0.1:${server.address().port}/`,
                                  problems);
    const session = await page.target().createCDPSession();
    await session.send('Performance.enable');
    await page.mouse.click(750, 450);  // the gesture that starts the music
    await b.sleep(2000);
    const pid = chromium.browser.process().pid;
    console.log(`${seconds} s each, with the music playing; chromium ${await chromium.browser.version()}`);
    await measure(page, session, pid, 'still', () => b.sleep(seconds * 1000));
    // ROWLIMIT.ANS, 300 rows: Down pressed five times a second, then Up as often.
    for (const key of ['Home', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter']) await page.keyboard.press(key);
    await b.sleep(1000);
    await measure(page, session, pid, 'scrolling', async () => {
      const presses = seconds * 5;
      for (let i = 0; i < presses; ++i) {
        await page.keyboard.press(i < presses / 2 ? 'ArrowDown' : 'ArrowUp');
        await b.sleep(200);
      }
    });
    if (problems.length) console.log('page problems: ' + problems.join('; '));
  } finally {
    await chromium.close();
    server.close();
  }
})().catch((e) => {
  console.error('page_bench: ' + (e && e.message ? e.message : e));
  process.exit(2);
});
