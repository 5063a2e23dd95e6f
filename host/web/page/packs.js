// Art packs dropped on the page, opened as the host opens them: a ZIP (stored and deflated
// members) or a tar, plain or gzipped, becomes a directory of the pack's own name. The page
// has no archive library; the browser's DecompressionStream does the inflating, and this
// reads the packs' own structures. The members go into a tree in memory, written out by the
// page only when the whole pack fits (page.js).
//
// As on the host: a member's stored path stays inside the pack ('/' and '\' separate, it ends
// at a NUL, empty, "." and ".." components are dropped, names are cut at 255 bytes, paths
// deeper than 32 are left out); a member that cannot be read (encrypted, another method,
// damaged, not the size or CRC it declares) is listed all the same and fails to open; a
// member that is a pack itself opens as a directory too. Packs are known by their content,
// never by their name, and a pack with no header is no pack.
'use strict';

const VuriduzPacks = (() => {
  const kComponentBytes = 255;
  const kPathDepth = 32;
  const kPackDepth = 8;  // packs inside packs
  // Compressed bytes handed to the decoder at a time: at most kPiece, and no more than could
  // make what is still wanted (deflate makes at most kMaxRatio times its input, and the
  // decoder makes all of a piece before it is asked again). A member that lies about its
  // size so costs about what it declares, not a piece's worth of inflating.
  const kPiece = 4096;
  const kMinPiece = 256;
  const kMaxRatio = 1032;
  // All the inflating one dropped pack may cost, the packs inside it included, as on the
  // host: what the decoder made, and for a member stopped early, what its last piece could
  // have made besides.
  const kWorkBudget = 256 * 1024 * 1024;
  const kTarBlock = 512;

  // The pack needs more than the budget left, of room or of work: the page refuses it whole.
  class OverBudget extends Error {}

  const u16 = (b, o) => o + 2 <= b.length ? b[o] | b[o + 1] << 8 : -1;
  const u32 = (b, o) => o + 4 <= b.length ? (b[o] | b[o + 1] << 8 | b[o + 2] << 16 | b[o + 3] << 24) >>> 0 : -1;
  const u64 = (b, o) => o + 8 <= b.length ? u32(b, o) + u32(b, o + 4) * 2 ** 32 : -1;

  const crcTable = (() => {
    const table = new Int32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c;
    }
    return table;
  })();
  function crc32(bytes) {
    let c = -1;
    for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 255] ^ (c >>> 8);
    return (c ^ -1) >>> 0;
  }

  // Up to `limit` bytes of `input` decompressed; `over` when there was more, `damaged` when
  // the decoder gave up (what came before is in `bytes`). Charges `ctx.work`, and throws
  // OverBudget when that is spent.
  async function inflate(input, format, limit, ctx) {
    const stream = new DecompressionStream(format);
    const writer = stream.writable.getWriter();
    const reader = stream.readable.getReader();
    let stop = false, size = 0, lastPiece = 0;
    const feeding = (async () => {
      for (let at = 0; at < input.length && !stop;) {
        const wanted = Math.ceil((limit - size + 1) / kMaxRatio);
        lastPiece = Math.min(kPiece, Math.max(kMinPiece, wanted), input.length - at);
        await writer.write(input.subarray(at, at + lastPiece));
        at += lastPiece;
      }
      if (!stop) await writer.close();
    })();
    feeding.catch(() => {});
    const chunks = [];
    let over = false, damaged = false, spent = false;
    try {
      for (;;) {
        const {done, value} = await reader.read();
        if (done) break;
        ctx.work -= value.length;
        if (ctx.work < 0) {
          spent = true;
          break;
        }
        if (size + value.length > limit) {
          chunks.push(value.subarray(0, limit - size));
          size = limit;
          over = true;
          break;
        }
        chunks.push(value);
        size += value.length;
      }
      if (!over && !spent) await feeding;
    } catch (e) {
      damaged = true;
    }
    if (over || damaged || spent) {
      stop = true;
      // What the decoder may have made of the last piece and nobody read.
      ctx.work -= lastPiece * kMaxRatio;
      reader.cancel().catch(() => {});
      writer.abort().catch(() => {});
    }
    if (spent || ctx.work < 0) throw new OverBudget();
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return {bytes, over, damaged};
  }

  // Names: UTF-8 where they are, code page 437 (DOS's) otherwise.
  const kCp437 = 'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
                 '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';
  const utf8 = new TextDecoder('utf-8', {fatal: true});
  // Null for a name that claims UTF-8 and is not.
  function decodeName(bytes, claimsUtf8) {
    const nul = bytes.indexOf(0);
    if (nul >= 0) bytes = bytes.subarray(0, nul);
    try {
      return utf8.decode(bytes);
    } catch (e) {
      if (claimsUtf8) return null;
    }
    let name = '';
    for (const b of bytes) name += b < 0x80 ? String.fromCharCode(b) : kCp437[b - 0x80];
    return name;
  }

  // The longest start of `name` that is at most `limit` bytes of UTF-8.
  function cutName(name, limit) {
    let bytes = 0, end = 0;
    for (const c of name) {
      const n = c.codePointAt(0);
      bytes += n < 0x80 ? 1 : n < 0x800 ? 2 : n < 0x10000 ? 3 : 4;
      if (bytes > limit) break;
      end += c.length;
    }
    return name.slice(0, end);
  }

  // The components a stored path is listed under; null when none is left or it is too deep.
  function splitPath(stored) {
    const parts = [];
    for (const part of stored.split(/[\/\\]/)) {
      if (part === '' || part === '.' || part === '..') continue;
      if (parts.length === kPathDepth) return null;
      parts.push(cutName(part, kComponentBytes));
    }
    return parts.length ? parts : null;
  }

  // A directory of the tree: `entries` by the name it is written under, `dirs` by the name
  // the pack gave it. Members with a name already taken (a second member of one path, a file
  // and a directory of one name) are written under "NAME~2.EXT", "NAME~3.EXT", ...
  const newDirectory = () => ({entries: new Map(), dirs: new Map()});

  function freeName(dir, name) {
    if (!dir.entries.has(name)) return name;
    const dot = name.lastIndexOf('.');
    const stem = dot > 0 ? name.slice(0, dot) : name;
    const ext = dot > 0 ? name.slice(dot) : '';
    for (let n = 2;; ++n) {
      const alias = cutName(stem, kComponentBytes - ext.length - 1 - String(n).length) + '~' + n + ext;
      if (!dir.entries.has(alias)) return alias;
    }
  }

  // Where a member goes in the tree, its directories made as it goes; null for a directory
  // or when the entries are spent. `ctx` is what one drop's packs may still take, shared by
  // the packs inside them: `bytes` of members, `entries` of files and directories, and
  // `work`, the inflating one dropped pack may still cost.
  function place(ctx, root, parts, isDirectory) {
    let dir = root;
    const dirs = isDirectory ? parts.length : parts.length - 1;
    for (let i = 0; i < dirs; ++i) {
      let next = dir.dirs.get(parts[i]);
      if (!next) {
        if (ctx.entries <= 0) return null;
        --ctx.entries;
        next = newDirectory();
        dir.entries.set(freeName(dir, parts[i]), next);
        dir.dirs.set(parts[i], next);
      }
      dir = next;
    }
    if (isDirectory) return null;
    if (ctx.entries <= 0) return null;
    --ctx.entries;
    const name = freeName(dir, parts[parts.length - 1]);
    dir.entries.set(name, null);  // taken now, filled when the member is read
    return {dir, name};
  }

  // A file member read (or null when it cannot be): charged, or opened when it is a pack.
  async function fill(ctx, spot, bytes, depth) {
    if (bytes && bytes.length > ctx.bytes) throw new OverBudget();
    let inner = null;
    try {
      if (bytes && depth < kPackDepth) inner = await open(bytes, ctx, depth + 1);
    } catch (e) {
      if (e instanceof OverBudget) throw e;  // a pack inside that does not read is a file
    }
    if (inner) {
      spot.dir.entries.set(spot.name, inner);
      return;
    }
    if (bytes) ctx.bytes -= bytes.length;
    spot.dir.entries.set(spot.name, {bytes});
  }

  // --- ZIP ---------------------------------------------------------------------------

  const kLocal = 0x04034b50, kCentral = 0x02014b50, kEnd = 0x06054b50;
  const kEnd64 = 0x06064b50, kEnd64Locator = 0x07064b50;

  // The central directory: where it starts, how many records it says it has, and how far
  // the pack's offsets are from the file's (a pack after a stub, as a self-extractor is).
  function findCentral(b) {
    if (b.length < 22) return null;
    const from = Math.max(0, b.length - 22 - 0xFFFF);
    // Backwards from the last place a record fits, from one 'P' to the one before it.
    for (let at = b.lastIndexOf(0x50, b.length - 22); at >= from; at = at > 0 ? b.lastIndexOf(0x50, at - 1) : -1) {
      if (u32(b, at) !== kEnd) continue;
      let count = u16(b, at + 10), size = u32(b, at + 12), offset = u32(b, at + 16), end = at;
      if ((count === 0xFFFF || size === 0xFFFFFFFF || offset === 0xFFFFFFFF) &&
          u32(b, at - 20) === kEnd64Locator) {
        const end64 = u64(b, at - 12);
        if (end64 >= 0 && u32(b, end64) === kEnd64) {
          count = u64(b, end64 + 32);
          size = u64(b, end64 + 40);
          offset = u64(b, end64 + 48);
          end = end64;
        }
      }
      if (u32(b, offset) === kCentral) return {start: offset, count, shift: 0};
      const moved = end - size;
      if (moved >= 0 && u32(b, moved) === kCentral) return {start: moved, count, shift: moved - offset};
    }
    return null;
  }

  // The sizes and offset a ZIP64 extra field holds for the fields that say 0xFFFFFFFF.
  function zip64Sizes(b, at, length, entry) {
    for (let p = at; p + 4 <= at + length;) {
      const id = u16(b, p), size = u16(b, p + 2);
      if (id === 1) {
        let q = p + 4;
        for (const field of ['usize', 'csize', 'local']) {
          if (entry[field] !== 0xFFFFFFFF || q + 8 > p + 4 + size) continue;
          entry[field] = u64(b, q);
          q += 8;
        }
        return;
      }
      p += 4 + size;
    }
  }

  function* centralRecords(b, central) {
    let at = central.start;
    for (let i = 0; i < central.count && at + 46 <= b.length && u32(b, at) === kCentral; ++i) {
      const nameLength = u16(b, at + 28), extraLength = u16(b, at + 30);
      const next = at + 46 + nameLength + extraLength + u16(b, at + 32);
      if (next > b.length) return;
      const entry = {
        flags: u16(b, at + 8), method: u16(b, at + 10), crc: u32(b, at + 16),
        csize: u32(b, at + 20), usize: u32(b, at + 24), local: u32(b, at + 42),
        name: b.subarray(at + 46, at + 46 + nameLength),
        unixMode: b[at + 5] === 3 ? u32(b, at + 38) >>> 16 : 0, dosAttributes: u32(b, at + 38) & 0xFF,
      };
      zip64Sizes(b, at + 46 + nameLength, extraLength, entry);
      entry.local += central.shift;
      yield entry;
      at = next;
    }
  }

  // Without a central directory (a truncated pack): the local headers, up to the first that
  // does not say where its data ends.
  function* localRecords(b) {
    for (let at = 0; u32(b, at) === kLocal;) {
      const nameLength = u16(b, at + 26), extraLength = u16(b, at + 28);
      if (nameLength < 0 || extraLength < 0) return;
      const entry = {
        flags: u16(b, at + 6), method: u16(b, at + 8), crc: u32(b, at + 14),
        csize: u32(b, at + 18), usize: u32(b, at + 22), local: at,
        name: b.subarray(at + 30, Math.min(b.length, at + 30 + nameLength)),
        unixMode: 0, dosAttributes: 0,
      };
      zip64Sizes(b, at + 30 + nameLength, extraLength, entry);
      // Sizes given only after the data: its end cannot be found without inflating it.
      const streamed = (entry.flags & 8) !== 0 && entry.csize === 0;
      if (streamed) entry.flags |= 1 << 16;
      yield entry;
      if (streamed) return;
      at += 30 + nameLength + extraLength + entry.csize;
      if (entry.flags & 8) at += u32(b, at) === 0x08074b50 ? 16 : 12;
    }
  }

  // Whether a member can be read at all: not encrypted (bit 0), strongly encrypted (bit 6)
  // or of an unknown end, stored or deflated, and of a size its data could hold (a stored
  // member is its data; deflate makes at most kMaxRatio times its input, and a little for
  // the first bytes). A member that cannot is listed, unreadable, and costs nothing.
  function readable(entry) {
    if (entry.flags & (1 | 1 << 6 | 1 << 16)) return false;
    if (entry.method === 0) return entry.usize === entry.csize;
    return entry.method === 8 && entry.usize <= entry.csize * kMaxRatio + 1024;
  }

  // A member's bytes, or null when they cannot be had.
  async function zipMember(b, entry, ctx) {
    if (!readable(entry)) return null;
    if (entry.usize > ctx.bytes) throw new OverBudget();
    if (u32(b, entry.local) !== kLocal) return null;
    const at = entry.local + 30 + u16(b, entry.local + 26) + u16(b, entry.local + 28);
    if (at + entry.csize > b.length) return null;
    const data = b.subarray(at, at + entry.csize);
    let bytes = data;
    if (entry.method === 8) {
      const out = await inflate(data, 'deflate-raw', entry.usize, ctx);
      if (out.over || out.damaged) return null;
      bytes = out.bytes;
    }
    if (bytes.length !== entry.usize || crc32(bytes) !== entry.crc) return null;
    return bytes;
  }

  async function readZip(b, ctx, depth) {
    const central = findCentral(b);
    let records = central ? [...take(centralRecords(b, central), ctx.entries + 1)] : [];
    if (records.length === 0 && u32(b, 0) === kLocal) records = [...take(localRecords(b), ctx.entries + 1)];
    if (records.length === 0) return null;
    // What the members say they are, before any is inflated.
    let declared = 0;
    for (const r of records) declared += readable(r) ? r.usize : 0;
    if (declared > ctx.bytes) throw new OverBudget();
    const root = newDirectory();
    for (const [index, r] of records.entries()) {
      const name = decodeName(r.name, (r.flags & 0x800) !== 0);
      const type = r.unixMode & 0xF000;
      if (type !== 0 && type !== 0x8000 && type !== 0x4000) continue;  // links, devices
      const isDirectory = name !== null && /[\/\\]$/.test(name) || type === 0x4000 ||
                          (type === 0 && (r.dosAttributes & 0x10) !== 0 && r.usize === 0);
      // A name that is not what it claims to be keeps its place under a made-up one.
      const parts = name === null ? (isDirectory ? null : ['_' + index]) : splitPath(name);
      if (!parts) continue;
      const spot = place(ctx, root, parts, isDirectory);
      if (spot) await fill(ctx, spot, await zipMember(b, r, ctx), depth);
      if (ctx.entries <= 0) break;
    }
    return root;
  }

  function* take(records, limit) {
    for (const r of records) {
      if (limit-- <= 0) return;
      yield r;
    }
  }

  // --- tar ---------------------------------------------------------------------------

  // A numeric field: octal digits, or base-256 when its first bit is set; -1 when neither.
  function tarNumber(b, at, length) {
    if (b[at] & 0x80) {
      let n = b[at] & 0x7F;
      for (let i = 1; i < length; ++i) n = n * 256 + b[at + i];
      return n;
    }
    let i = 0, n = 0, digits = 0;
    while (i < length && (b[at + i] === 0x20 || b[at + i] === 0)) ++i;
    for (; i < length && b[at + i] >= 0x30 && b[at + i] <= 0x37; ++i, ++digits) n = n * 8 + b[at + i] - 0x30;
    return digits ? n : -1;
  }

  function isTarHeader(b, at) {
    if (at + kTarBlock > b.length) return false;
    let unsigned = 0, signed = 0, zero = true;
    for (let i = 0; i < kTarBlock; ++i) {
      const v = i >= 148 && i < 156 ? 0x20 : b[at + i];
      if (b[at + i]) zero = false;
      unsigned += v;
      signed += v > 127 ? v - 256 : v;
    }
    const stored = tarNumber(b, at + 148, 8);
    return !zero && (stored === unsigned || stored === signed);
  }

  function readTar(b, ctx) {
    if (!isTarHeader(b, 0)) return null;
    const root = newDirectory();
    const members = [];
    let longName = null, paxPath = null;
    for (let at = 0; isTarHeader(b, at) && ctx.entries > 0;) {
      const header = at;
      const size = tarNumber(b, header + 124, 12);
      if (size < 0) break;
      const type = String.fromCharCode(b[header + 156]);
      const data = header + kTarBlock, end = data + size;
      at = data + Math.ceil(size / kTarBlock) * kTarBlock;
      const text = () => b.subarray(data, Math.min(end, b.length));
      if (type === 'L') {
        longName = decodeName(text(), false);
        continue;
      }
      if (type === 'x') {
        const found = /(?:^|\n)\d+ path=([^\n]*)\n/.exec(new TextDecoder().decode(text()));
        if (found) paxPath = found[1];
        continue;
      }
      if (type === 'g' || type === 'K') continue;
      let name = paxPath ?? longName;
      if (name === null) {
        name = decodeName(b.subarray(header, header + 100), false);
        const magic = String.fromCharCode(...b.subarray(header + 257, header + 263));
        const prefix = magic === 'ustar\0' ? decodeName(b.subarray(header + 345, header + 500), false) : '';
        if (prefix) name = prefix + '/' + name;
      }
      paxPath = longName = null;
      const isFile = type === '0' || type === '\0' || type === '7';
      const isDirectory = type === '5' || (isFile && /\/$/.test(name));
      if (!isFile && !isDirectory) continue;  // links, devices, fifos
      const parts = splitPath(name);
      if (!parts) continue;
      const spot = place(ctx, root, parts, isDirectory);
      if (spot) members.push({spot, bytes: end <= b.length ? b.subarray(data, end) : null});
      if (end > b.length) break;
    }
    return {root, members};
  }

  async function fillTar(tar, ctx, depth) {
    let declared = 0;
    for (const m of tar.members) declared += m.bytes ? m.bytes.length : 0;
    if (declared > ctx.bytes) throw new OverBudget();
    for (const m of tar.members) await fill(ctx, m.spot, m.bytes, depth);
    return tar.root;
  }

  // --- packs -------------------------------------------------------------------------

  // The tree of a pack's members, or null when the bytes are no pack read here. Charges
  // `ctx`; throws OverBudget when the pack needs more than it has.
  async function open(b, ctx, depth = 0) {
    if (u32(b, 0) === kLocal || findCentral(b)) {
      const zip = await readZip(b, ctx, depth);
      if (zip) return zip;
    }
    if (b[0] === 0x1F && b[1] === 0x8B) {
      const head = await inflate(b, 'gzip', kTarBlock, ctx);
      if (!isTarHeader(head.bytes, 0)) return null;
      // The tar's headers and padding on top of its members: at most a block and a half
      // an entry.
      const allowance = ctx.bytes + (ctx.entries + 2) * 3 * kTarBlock;
      const whole = await inflate(b, 'gzip', allowance, ctx);
      if (whole.over) throw new OverBudget();
      const tar = readTar(whole.bytes, ctx);
      return tar && fillTar(tar, ctx, depth);
    }
    const tar = readTar(b, ctx);
    return tar && fillTar(tar, ctx, depth);
  }

  return {open, OverBudget, kWorkBudget};
})();
