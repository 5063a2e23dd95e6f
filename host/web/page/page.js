// The page around the program: the canvas, the keys, the sound, the clock and the
// dropped files. The program itself runs in vuriduz-web.js, which finds `Module` below.
// The page's tests and benchmark read `window.vuriduz`.
'use strict';

const canvas = document.getElementById('screen');
const context = canvas.getContext('2d', {alpha: false});
const messageLine = document.getElementById('message');

// One line at the foot of the page; a message said with `once` is never said again.
const saidOnce = new Set();
function say(text, once = false) {
  if (once) {
    if (saidOnce.has(text)) return;
    saidOnce.add(text);
  }
  messageLine.textContent = text;
  messageLine.title = text;  // the whole of it, where the line cuts it short
}

let running = false;
let ready = false;  // the program's runtime is up: its file system and exports

// --- the clock -------------------------------------------------------------------
// The machine runs on this clock. It stands still while the page is hidden, and the
// program's waits do not end until it shows again: a page left in a background tab
// pauses, and goes on where it was when it returns, with nothing to catch up.

const clock = {hiddenAt: document.hidden ? performance.now() : null, hiddenFor: 0, waiting: null};

function pageNow() {
  const now = clock.hiddenAt !== null ? clock.hiddenAt : performance.now();
  return now - clock.hiddenFor;
}

// Runs `wakeUp` now, or when the page shows again.
function whenShown(wakeUp) {
  if (clock.hiddenAt === null) {
    wakeUp();
  } else {
    clock.waiting = wakeUp;
  }
}

document.addEventListener('visibilitychange', () => {
  if (document.hidden) {
    if (clock.hiddenAt === null) clock.hiddenAt = performance.now();
    pauseAudio();
    return;
  }
  if (clock.hiddenAt !== null) {
    clock.hiddenFor += performance.now() - clock.hiddenAt;
    clock.hiddenAt = null;
  }
  resumeAudio();
  const wakeUp = clock.waiting;
  clock.waiting = null;
  if (wakeUp) wakeUp();
});

// --- sound -----------------------------------------------------------------------

const kChipRate = 49716;
const kSoundOff = 'The browser keeps the sound off: the music is off.';

const audio = {
  context: null,
  gain: null,         // the volume keys' gain, between the player and the speakers
  gainValue: 1,
  node: null,         // the worklet, once its module has loaded
  ring: null,         // the ring on this thread, where there is no worklet
  report: null,       // the worklet's last word on what it holds
  pushed: 0,          // chip samples ever posted to the worklet
  pausedByPage: false,
  peak: 0,            // the loudest sample played since the page's tests last asked
  captured: null,     // resolves a capture of the output (tests)
};

function openAudio() {
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) return false;
  try {
    // The chip's own rate where the browser allows it; otherwise the ring resamples.
    audio.context = new Context({sampleRate: kChipRate, latencyHint: 'interactive'});
  } catch (e) {
    try {
      audio.context = new Context({latencyHint: 'interactive'});
    } catch (e2) {
      return false;
    }
  }
  const ctx = audio.context;
  audio.gain = ctx.createGain();
  audio.gain.gain.value = audio.gainValue;
  audio.gain.connect(ctx.destination);
  if (ctx.audioWorklet) {
    ctx.audioWorklet.addModule('sample-ring.js')
        .then(() => ctx.audioWorklet.addModule('audio-worklet.js'))
        .then(() => {
          audio.node = new AudioWorkletNode(ctx, 'vuriduz-player', {outputChannelCount: [1]});
          audio.node.port.onmessage = (event) => {
            if (event.data.captured) {
              if (audio.captured) audio.captured(event.data.captured);
              audio.captured = null;
              return;
            }
            audio.report = event.data;
            audio.peak = Math.max(audio.peak, event.data.peak);
          };
          audio.node.connect(audio.gain);
        })
        .catch(() => useScriptProcessor());
  } else {
    useScriptProcessor();
  }
  return true;
}

// Pages not in a secure context (a plain http address other than localhost), and older
// browsers, have no worklet: the ring plays on this thread.
function useScriptProcessor() {
  const ctx = audio.context;
  const ring = new SampleRing(ctx.sampleRate);
  const node = ctx.createScriptProcessor(1024, 0, 1);
  node.onaudioprocess = (event) => {
    ring.pull(event.outputBuffer.getChannelData(0));
    audio.peak = Math.max(audio.peak, ring.peak);
    ring.peak = 0;
  };
  node.connect(audio.gain);
  audio.ring = ring;
}

// How many chip samples are still to play; -1 while nothing plays (the program then
// hands over no sound).
function audioQueued() {
  const ctx = audio.context;
  if (!ctx || ctx.state !== 'running' || clock.hiddenAt !== null) return -1;
  if (audio.ring) return audio.ring.size;
  if (!audio.node) return -1;
  const report = audio.report;
  if (!report) return audio.pushed;
  // What the worklet held when it spoke, what has been posted since, less what it has
  // played since.
  const played = Math.max(0, (ctx.currentTime - report.time) * kChipRate);
  return Math.max(0, Math.round(report.size + (audio.pushed - report.received) - played));
}

function pushSamples(samples) {
  const block = new Float32Array(samples.length);
  for (let i = 0; i < samples.length; ++i) block[i] = samples[i] / 32768;
  if (audio.node) {
    audio.pushed += block.length;
    audio.node.port.postMessage(block, [block.buffer]);
  } else if (audio.ring) {
    audio.ring.push(block);
  }
}

// Browsers start sound only after the user has done something on the page.
function startAudioOnGesture() {
  const ctx = audio.context;
  if (!ctx || ctx.state === 'running' || clock.hiddenAt !== null) return;
  ctx.resume().catch(() => say(kSoundOff, true));
  // A browser that will not play leaves the promise waiting: the page says so once.
  setTimeout(() => {
    if (ctx.state !== 'running' && clock.hiddenAt === null) say(kSoundOff, true);
  }, 1000);
}
for (const type of ['keydown', 'pointerdown', 'touchend']) {
  window.addEventListener(type, startAudioOnGesture, {capture: true});
}

// The volume keys (F10-F12) as the front-end keeps them: 0 muted, 1 full.
function setGain(value) {
  if (value === audio.gainValue) return;
  audio.gainValue = value;
  if (audio.gain) audio.gain.gain.value = value;
}

function pauseAudio() {
  if (audio.context && audio.context.state === 'running') {
    audio.pausedByPage = true;
    audio.context.suspend();
  }
}

function resumeAudio() {
  if (audio.context && audio.pausedByPage) {
    audio.pausedByPage = false;
    audio.context.resume().catch(() => say(kSoundOff, true));
  }
}

const hasAudio = openAudio();
if (!hasAudio) say('This browser has no audio: the music is off.', true);

// --- picture ---------------------------------------------------------------------

// The frame as the machine drew it, on a canvas of its own: 720 x 400, or 640 x 400 in
// 8-dot mode. The canvas on the page shows it through the monitor.
const frameCanvas = document.createElement('canvas');
const frameContext = frameCanvas.getContext('2d', {alpha: false});
const picture = {width: 720, height: 400, serial: -1, image: null, aspect: 0};
const kAspectNames = ['square', '4:3', 'stretch'];

// Where the picture goes in the room the page has, as the window does it: square pixels at
// the largest integer scale that fits; 4:3 at the square picture's height (a tube shows
// the same lines, only wider or narrower), narrowed to the room's width where that is
// less; or all of the room.
function placement() {
  const roomWidth = Math.max(1, window.innerWidth);
  const roomHeight = Math.max(1, window.innerHeight - 24);
  const w = picture.width, h = picture.height;
  const scale = Math.max(1, Math.floor(Math.min(roomWidth / w, roomHeight / h)));
  if (picture.aspect === 0) return {width: w * scale, height: h * scale};
  if (picture.aspect === 1) {
    const height = h * scale;
    return height * 4 <= roomWidth * 3 ?
        {width: Math.round(height * 4 / 3), height} :
        {width: roomWidth, height: Math.round(roomWidth * 3 / 4)};
  }
  return {width: roomWidth, height: roomHeight};
}

// The monitor in front of the VGA, as in the window. Square: the canvas holds the frame's
// pixels and the page shows them scaled, crisp. 4:3 and stretched: the canvas holds the
// frame at the largest integer scale inside the picture's place, and the browser smooths
// it from there, so that no frame pixel is lost.
function fitCanvas() {
  const shown = placement();
  const scale = picture.aspect === 0 ?
      1 :
      Math.max(1, Math.floor(Math.min(shown.width / picture.width, shown.height / picture.height)));
  const width = picture.width * scale, height = picture.height * scale;
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;  // which clears it
    canvas.height = height;
  }
  canvas.style.width = shown.width + 'px';
  canvas.style.height = shown.height + 'px';
  canvas.style.imageRendering = picture.aspect === 0 ? '' : 'auto';
  paint();
}
window.addEventListener('resize', fitCanvas);
document.addEventListener('fullscreenchange', fitCanvas);

function paint() {
  context.imageSmoothingEnabled = false;
  context.drawImage(frameCanvas, 0, 0, picture.width, picture.height, 0, 0, canvas.width,
                    canvas.height);
}

// What the page's benchmark reads: how often the page drew and how long that took; `log`,
// when the benchmark sets it to an array, gets each drawing's time.
const drawStats = {frames: 0, drawn: 0, drawMs: 0, log: null};

// The page draws at the animation frame after the program's picture, its title or the
// monitor's settings changed, and only then: a picture at rest costs the page nothing
// until the program draws again (its next blink, a key, the music's own drawing).
let drawAsked = false;
function askToDraw() {
  if (drawAsked) return;
  drawAsked = true;
  requestAnimationFrame(draw);
}

// A front-end key's feedback, over the picture on a canvas of its own, so that neither a
// screenshot nor a recording of the picture's canvas takes it; it goes after its second.
const feedbackCanvas = document.getElementById('feedback');
const feedbackContext = feedbackCanvas.getContext('2d');
let feedbackShown = null, feedbackTimer = 0;
function showFeedback() {
  const at = Module._vuriduz_web_feedback();
  if (!at) {
    feedbackCanvas.hidden = true;
    feedbackShown = null;
    return;
  }
  const width = Module._vuriduz_web_feedback_width();
  const height = Module._vuriduz_web_feedback_height();
  if (feedbackShown !== at || feedbackCanvas.width !== width) {
    feedbackCanvas.width = width;
    feedbackCanvas.height = height;
    const bytes = new Uint8ClampedArray(Module.HEAPU8.buffer, at, width * height * 4);
    feedbackContext.putImageData(new ImageData(bytes.slice(), width, height), 0, 0);
    feedbackShown = at;
  }
  // At the picture's scale, a cell in from its bottom-left corner.
  const shown = canvas.getBoundingClientRect();
  const scale = Math.max(1, Math.floor(shown.height / picture.height));
  feedbackCanvas.style.width = width * scale + 'px';
  feedbackCanvas.style.height = height * scale + 'px';
  feedbackCanvas.style.left = shown.left + 9 * scale + 'px';
  feedbackCanvas.style.top = shown.bottom - 2 * height * scale + 'px';
  feedbackCanvas.hidden = false;
  clearTimeout(feedbackTimer);
  feedbackTimer = setTimeout(showFeedback, 250);
}

// What the front-end's keys and the viewed picture's settings changed: the aspect, the
// volume, the title, the key's feedback.
function followSettings() {
  const aspect = Module._vuriduz_web_aspect();
  if (aspect !== picture.aspect) {
    picture.aspect = aspect;
    fitCanvas();
  }
  setGain(Module._vuriduz_web_gain());
  const title = Module.UTF8ToString(Module._vuriduz_web_title());
  if (document.title !== title) document.title = title;
  showFeedback();
}

function draw() {
  drawAsked = false;
  const started = performance.now();
  if (drawStats.log) drawStats.log.push(started);
  followSettings();
  const serial = Module._vuriduz_web_picture_serial();
  if (serial !== picture.serial) {
    picture.serial = serial;
    const width = Module._vuriduz_web_picture_width();
    const at = Module._vuriduz_web_pixels();
    const bytes = new Uint8ClampedArray(Module.HEAPU8.buffer, at, width * picture.height * 4);
    // The heap may have grown and moved since the last frame, and 8-dot mode narrows it.
    if (!picture.image || picture.image.data.buffer !== Module.HEAPU8.buffer ||
        picture.image.width !== width || picture.image.data.byteOffset !== at) {
      picture.image = new ImageData(bytes, width, picture.height);
    }
    if (width !== picture.width || frameCanvas.width !== width) {
      picture.width = width;
      frameCanvas.width = width;
      frameCanvas.height = picture.height;
      frameContext.putImageData(picture.image, 0, 0);
      fitCanvas();
    } else {
      frameContext.putImageData(picture.image, 0, 0);
      paint();
    }
    ++drawStats.drawn;
  }
  ++drawStats.frames;
  drawStats.drawMs += performance.now() - started;
}

// F2: the picture as the page shows it, at its size on the page, as a PNG download.
let screenshots = 0;
function screenshot() {
  const shown = placement();
  const shot = document.createElement('canvas');
  shot.width = shown.width;
  shot.height = shown.height;
  const shotContext = shot.getContext('2d', {alpha: false});
  shotContext.imageSmoothingEnabled = picture.aspect !== 0;
  shotContext.imageSmoothingQuality = 'high';
  shotContext.drawImage(canvas, 0, 0, shot.width, shot.height);
  const name = `vuriduz-${String(++screenshots).padStart(4, '0')}.png`;
  shot.toBlob((blob) => {
    if (!blob) {
      say('The browser would not make the screenshot.');
      return;
    }
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    say(`Screenshot ${name} (${kAspectNames[picture.aspect]}, ${shot.width}x${shot.height}).`);
  }, 'image/png');
}

function toggleFullScreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  } else if (canvas.requestFullscreen) {
    canvas.requestFullscreen().catch(() => {});
  }
}

// --- keys ------------------------------------------------------------------------

// The size of the program's text buffer (vuriduz_web_text_buffer).
const kTextBuffer = 4096;

// Hands a key to the program: 0 none of its keys, 1 taken, 2 full screen, 3 screenshot,
// 4 a recording started or stopped (recording.js).
function pressKey(key, modifiers) {
  Module.stringToUTF8(key, Module._vuriduz_web_text_buffer(), kTextBuffer);
  const what = Module._vuriduz_web_key(modifiers);
  wakeProgram();
  return what;
}

// Ends the program's wait now: it has a key to read (or a Ctrl-Break).
function wakeProgram() {
  if (Module.vuriduzWakeNow) Module.vuriduzWakeNow();
}

window.addEventListener('keydown', (event) => {
  if (!running || event.isComposing) return;
  const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
                    (event.metaKey ? 8 : 0) |
                    (event.getModifierState && event.getModifierState('AltGraph') ? 16 : 0);
  const what = pressKey(event.key, modifiers);
  if (what !== 0) event.preventDefault();
  if (what === 2) toggleFullScreen();
  if (what === 3) screenshot();
  if (what === 4) toggleRecording();
  if (what === 1) followSettings();
});

// The wheel is Up and Down for the program: one press a notch (three lines, or about
// 100 pixels, of scrolling), a few at most for one event.
let wheelRest = 0;
canvas.addEventListener('wheel', (event) => {
  if (!running) return;
  event.preventDefault();
  const unit = event.deltaMode === 1 ? 3 : event.deltaMode === 2 ? 0.1 : 100;
  wheelRest += event.deltaY / unit;
  const notches = Math.max(-8, Math.min(8, Math.trunc(wheelRest)));
  wheelRest -= notches;
  for (let i = 0; i < Math.abs(notches); ++i) pressKey(notches > 0 ? 'ArrowDown' : 'ArrowUp', 0);
}, {passive: false});

// --- files -----------------------------------------------------------------------
// The user's files go into the page's memory, into the host directory behind the DOS
// view's current directory, where the program finds them as it finds the host's files.
// Art packs (packs.js) go in as directories of their own names, as the host shows them.
// Nothing leaves the page.

const kDropBudget = 64 * 1024 * 1024;  // all the user's files together, packs unpacked
const kMaxFiles = 4096;                // entries of one drop, directories included, and
                                       // as many again inside its packs
const kMaxDepth = 16;                  // directories inside a dropped directory
const droppedSizes = new Map();        // path -> bytes (a pack's: all its members), for the budget
const packDirectories = new Set();     // paths of the packs written as directories
let droppedBytes = 0;

// A name the file system can hold; the DOS view gives it an 8.3 alias as it does the
// host's long names.
function hostName(name) {
  const plain = String(name).replace(/[\/\0]/g, '_');
  return plain === '' || plain === '.' || plain === '..' ? '_' + plain : plain;
}

// The listing cache of the DOS view sees a directory as changed by its modification time,
// which the page's file system keeps in whole seconds: each directory written to is made
// a second newer than it was, so two drops within one second are both seen.
function touchDirectory(path) {
  const seconds = Math.floor(Module.FS.stat(path).mtime.getTime() / 1000);
  const newer = Math.max(Math.floor(Date.now() / 1000), seconds + 1) * 1000;
  Module.FS.utime(path, newer, newer);
}

// Inside a pack the host's current directory is the one holding the pack, and files
// dropped there go there: a pack is read-only.
function outsidePacks(dir) {
  for (const pack of packDirectories) {
    if (dir === pack || dir.startsWith(pack + '/')) return pack.slice(0, pack.lastIndexOf('/'));
  }
  return dir;
}

function removeTree(path) {
  for (const name of Module.FS.readdir(path)) {
    if (name === '.' || name === '..') continue;
    const child = path + '/' + name;
    if (Module.FS.isDir(Module.FS.stat(child).mode)) {
      removeTree(child);
    } else {
      Module.FS.unlink(child);
    }
  }
  Module.FS.rmdir(path);
}

// What a drop writes over: a pack written before goes first, whole.
function clearPack(path) {
  if (!packDirectories.has(path)) return;
  packDirectories.delete(path);
  removeTree(path);
}

// A pack's tree (packs.js) into the file system. A member that cannot be read is there
// and cannot be opened, as on the host.
function writePack(path, dir) {
  Module.FS.mkdir(path);
  for (const [name, entry] of dir.entries) {
    const child = path + '/' + name;
    if (entry.entries) {
      writePack(child, entry);
    } else {
      Module.FS.writeFile(child, entry.bytes || new Uint8Array(0));
      if (!entry.bytes) Module.FS.chmod(child, 0);
    }
  }
}

// The members of a pack, or null when the bytes are none; 'over' when they pass `room`.
async function unpack(bytes, room, entries) {
  try {
    const ctx = {bytes: room, entries: entries.left, work: VuriduzPacks.kWorkBudget};
    const tree = await VuriduzPacks.open(bytes, ctx);
    if (!tree) return null;
    entries.left = ctx.entries;
    return {tree, size: room - ctx.bytes};
  } catch (e) {
    if (e instanceof VuriduzPacks.OverBudget) return 'over';
    // A pack this cannot read is kept as the file it is.
    return null;
  }
}

// The files of a drop or a chooser: [{file, dirs}] where `dirs` are the directories
// inside the drop that hold it.
async function addFiles(items) {
  if (!ready) {
    say('The program is still starting: drop the files again in a moment.');
    return;
  }
  const base = outsidePacks(Module.UTF8ToString(Module._vuriduz_web_drop_directory()));
  const touched = new Set();
  let added = 0;
  const refused = [], packs = [];
  const packEntries = {left: kMaxFiles};
  for (const {file, dirs} of items.slice(0, kMaxFiles)) {
    let dir = base;
    try {
      for (const part of dirs) {
        const next = dir + '/' + hostName(part);
        if (!Module.FS.analyzePath(next).exists) {
          Module.FS.mkdir(next);
          touched.add(dir);
        }
        dir = next;
      }
    } catch (e) {
      refused.push(file.name);
      continue;
    }
    const path = dir + '/' + hostName(file.name);
    const before = droppedSizes.get(path) || 0;
    const room = kDropBudget - (droppedBytes - before);
    if (file.size > room) {
      refused.push(file.name);
      continue;
    }
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const pack = await unpack(bytes, room, packEntries);
      if (pack === 'over') {
        refused.push(file.name);
        continue;
      }
      clearPack(path);
      const size = pack ? pack.size : bytes.length;
      if (pack) {
        if (Module.FS.analyzePath(path).exists) Module.FS.unlink(path);
        try {
          writePack(path, pack.tree);
        } catch (e) {
          if (Module.FS.analyzePath(path).exists) removeTree(path);
          throw e;
        }
        packDirectories.add(path);
        packs.push(file.name);
      } else {
        Module.FS.writeFile(path, bytes);
      }
      droppedBytes += size - before;
      droppedSizes.set(path, size);
      touched.add(dir);
      ++added;
    } catch (e) {
      if (!Module.FS.analyzePath(path).exists) {
        droppedBytes -= before;
        droppedSizes.delete(path);
      }
      refused.push(file.name);
    }
  }
  for (const dir of touched) touchDirectory(dir);
  // What the drop is started on: a file alone shown, a pack or a directory alone browsed,
  // and more than one thing the directory they went into.
  const single = items.length === 1 && items[0].dirs.length === 0 && added === 1;
  const oneDirectory = items.length > 0 && items[0].dirs.length > 0 &&
                       items.every(({dirs}) => dirs[0] === items[0].dirs[0]);
  let text = added ? `${added} file${added > 1 ? 's' : ''} added` : '';
  if (packs.length) text += `, ${packs.length > 1 ? packs.length + ' packs' : 'a pack'} as directories`;
  if (added) text += single ? (packs.length ? ': browsing it.' : ': showing it.') : ': browsing them.';
  if (refused.length) {
    text += ` Not added: ${refused.slice(0, 3).join(', ')}${refused.length > 3 ? ', …' : ''}` +
            ` (the page keeps ${kDropBudget >> 20} MiB of files in all, and inflates at most` +
            ` ${VuriduzPacks.kWorkBudget >> 20} MiB a pack).`;
  }
  if (items.length > kMaxFiles) text += ` Only the first ${kMaxFiles} entries were taken.`;
  say(text.trim());
  window.vuriduz.lastDrop = {added, refused, packs};
  if (!added) return;
  if (single) {
    startProgram(base + '/' + hostName(items[0].file.name), true);
  } else if (oneDirectory) {
    startProgram(base + '/' + hostName(items[0].dirs[0]), true);
  } else {
    startProgram(base + '/', false);
  }
}

// A dropped directory, walked to a bounded depth and count.
async function entriesOf(entry, dirs, out) {
  if (out.length >= kMaxFiles) return;
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    out.push({file, dirs});
    return;
  }
  if (!entry.isDirectory || dirs.length >= kMaxDepth) return;
  const reader = entry.createReader();
  // readEntries hands out a directory in batches until it gives an empty one.
  for (let batch = 0; batch < kMaxFiles && out.length < kMaxFiles; ++batch) {
    const children = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (children.length === 0) break;
    for (const child of children) await entriesOf(child, [...dirs, entry.name], out);
  }
}

window.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
window.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
window.addEventListener('drop', async (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  const transfer = event.dataTransfer;
  const items = [];
  const entries = [...(transfer.items || [])]
                      .map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry())
                      .filter((entry) => entry);
  if (entries.length) {
    for (const entry of entries) {
      try {
        await entriesOf(entry, [], items);
      } catch (e) {
        // An entry the browser will not read is left out.
      }
    }
  } else {
    for (const file of transfer.files) items.push({file, dirs: []});
  }
  addFiles(items);
});
document.getElementById('files').addEventListener('change', (event) => {
  addFiles([...event.target.files].map((file) => ({file, dirs: []})));
  event.target.value = '';
});
document.getElementById('directory').addEventListener('change', (event) => {
  // webkitRelativePath: "dir/sub/name", the chosen directory first.
  addFiles([...event.target.files].map((file) => {
    const parts = (file.webkitRelativePath || file.name).split('/');
    return {file, dirs: parts.slice(0, -1).slice(0, kMaxDepth)};
  }));
  event.target.value = '';
});

// --- the program -----------------------------------------------------------------

// Starts the program on `path` (`onName`: on the file or directory it names, otherwise in
// the directory it ends in): a running one ends first, as Ctrl-Break ends it.
let restartTimer = null;
function startProgram(path, onName) {
  clearTimeout(restartTimer);
  restartTimer = null;
  Module.stringToUTF8(path, Module._vuriduz_web_text_buffer(), kTextBuffer);
  Module._vuriduz_web_start(onName ? 1 : 0);
  wakeProgram();
  const wakeUp = Module.vuriduzStartAgain;
  Module.vuriduzStartAgain = null;
  if (wakeUp) wakeUp();
}

// How long the program's last screen stays after it ended before it starts again.
const kRestartMs = 1500;
// Each run's start and its end's exit code, for the page's tests.
const runs = {started: 0, ended: []};

var Module = {
  vuriduzHasAudio: hasAudio,
  vuriduzNow: pageNow,
  vuriduzWhenShown: whenShown,
  vuriduzAudioQueued: audioQueued,
  vuriduzSamples: pushSamples,
  vuriduzStartAgain: null,  // the program's wait for the page between two runs
  vuriduzChanged: askToDraw,
  vuriduzProgramStarted: () => {
    running = true;
    ++runs.started;
  },
  // As on DOS the program ends with Esc; the page starts it again on the same drive, where
  // it was, with everything dropped on it still there.
  vuriduzProgramEnded: (code) => {
    running = false;
    runs.ended.push(code);
    say(`The program ended (exit code ${code}): starting it again on drive C:, drops kept.`);
    restartTimer = setTimeout(() => whenShown(() => {
      if (!running && restartTimer !== null) {
        startProgram(Module.UTF8ToString(Module._vuriduz_web_drop_directory()) + '/', false);
        say(`The program ended (exit code ${code}) and started again on drive C:, drops kept.`);
      }
    }), kRestartMs);
  },
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  onRuntimeInitialized: () => {
    ready = true;
    picture.width = Module._vuriduz_web_picture_width();
    picture.height = Module._vuriduz_web_picture_height();
    frameCanvas.width = picture.width;
    frameCanvas.height = picture.height;
    fitCanvas();
    canvas.focus();
    askToDraw();
  },
  onAbort: (what) => say('The program stopped: ' + what),
};

// For the page's tests and benchmark.
window.vuriduz = {
  audio,
  clock,
  drawStats,
  picture,
  pressKey,
  saidOnce,
  screenshot,
  runs,
  running: () => running,
  // The next `seconds` of the sound played, as one Float32Array at the context's rate.
  capture: (seconds) => new Promise((resolve) => {
    audio.captured = (parts) => {
      const all = new Float32Array(parts.reduce((n, p) => n + p.length, 0));
      let at = 0;
      for (const p of parts) {
        all.set(p, at);
        at += p.length;
      }
      resolve(all);
    };
    audio.node.port.postMessage({capture: seconds});
  }),
};
