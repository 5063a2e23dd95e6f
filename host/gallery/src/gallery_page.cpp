/*
 * Supplies the fixed HTML page and the script that hands it the index. The page loads index.js
 * first, which sets window.VURIDUZ_GALLERY; its own script then builds a card for each picture and
 * hides those that lack one of the typed words. Without index.js it shows an empty gallery.
 * GalleryPageScript makes that file from the JSON text, rewriting it as plain ASCII on the way.
 */
#include "gallery/gallery_page.h"

#include <algorithm>
#include <cstdio>

#include "host/utf8.h"

namespace host::gallery {

namespace {

// The page is all here: its style, its markup and its script; every text of the index
// reaches it as textContent, never as markup.
const char kPage[] = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Gallery</title>
<style>
  body { background: #111; color: #ccc; font: 14px/1.4 sans-serif; margin: 1em; }
  header { display: flex; gap: 1em; align-items: baseline; flex-wrap: wrap; }
  input { font-size: 14px; padding: 0.3em; width: 24em; }
  #grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(250px, 1fr));
          gap: 12px; margin-top: 1em; }
  figure { margin: 0; background: #1c1c1c; padding: 5px; }
  figure img { display: block; max-width: 100%; image-rendering: pixelated; }
  figcaption { font-size: 12px; overflow-wrap: anywhere; }
  .title { color: #fff; } .error { color: #e77; } .path { color: #888; }
</style>
</head>
<body>
<header>
  <h1 id="heading">Gallery</h1>
  <input id="filter" type="search" placeholder="title, author, group or path">
  <span id="totals"></span>
</header>
<div id="grid"></div>
<script src="index.js"></script>
<script>
(function () {
  var index = window.VURIDUZ_GALLERY || { pictures: [], totals: { pictures: 0, failed: 0 } };
  var grid = document.getElementById('grid');
  var filter = document.getElementById('filter');
  var totals = document.getElementById('totals');
  function href(path) {
    return path.split('/').map(encodeURIComponent).join('/');
  }
  function line(cls, text) {
    var d = document.createElement('div');
    d.className = cls;
    d.textContent = text;
    return d;
  }
  var cards = index.pictures.map(function (p) {
    var s = p.sauce || {};
    var figure = document.createElement('figure');
    if (p.thumb && p.png) {
      var a = document.createElement('a');
      a.href = href(p.png.path);
      var img = document.createElement('img');
      img.src = href(p.thumb.path);
      img.width = p.thumb.width;
      img.height = p.thumb.height;
      img.alt = s.title || p.path;
      img.loading = 'lazy';
      a.appendChild(img);
      figure.appendChild(a);
    }
    var caption = document.createElement('figcaption');
    if (s.title) caption.appendChild(line('title', s.title));
    var by = [s.author, s.group].filter(Boolean).join(' / ');
    if (by) caption.appendChild(line('by', by));
    caption.appendChild(line('path', p.path + (p.rows != null ? ' (' + p.rows + ' rows' +
        (p.cut ? ', cut' : '') + ')' : '')));
    if (p.error) caption.appendChild(line('error', p.error));
    figure.appendChild(caption);
    grid.appendChild(figure);
    return { element: figure,
             text: [s.title, s.author, s.group, p.path].filter(Boolean).join('\n').toLowerCase() };
  });
  function show() {
    var words = filter.value.toLowerCase().split(/\s+/).filter(Boolean);
    var shown = 0;
    cards.forEach(function (c) {
      var match = words.every(function (w) { return c.text.indexOf(w) >= 0; });
      c.element.hidden = !match;
      if (match) ++shown;
    });
    totals.textContent = index.totals.pictures + ' pictures, ' + index.totals.failed +
        ' failed' + (words.length ? ', ' + shown + ' shown' : '');
  }
  filter.addEventListener('input', show);
  show();
})();
</script>
</body>
</html>
)html";

}  // namespace

std::string GalleryPageHtml() {
  // The conversion stops at the first NUL, so the page's text must not contain one.
  return kPage;
}

// The JSON goes in unquoted, as a JavaScript expression, so it must be complete and valid. With
// ASCII output the script reads the same under whatever charset the browser assumes, and U+2028
// and U+2029, which older JavaScript refuses inside string literals, arrive as escapes.
std::string GalleryPageScript(std::string_view index_text) {
  std::string script = "window.VURIDUZ_GALLERY = ";
  // An eighth more is only room for escapes, which are longer than what they replace: a two-byte
  // character becomes six. Text that needs more just makes the string grow.
  script.reserve(script.size() + index_text.size() + index_text.size() / 8 + 4);
  const auto escape = [&](char32_t unit) {
    // Callers pass at most 0xFFFF, so the result is six characters and a NUL.
    char text[16];
    std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(unit));
    script += text;
  };
  // Outside its strings JSON is ASCII: every other character is inside one, where an
  // escape stands for it.
  while (!index_text.empty() && index_text.back() == '\n') index_text.remove_suffix(1);
  for (std::string_view rest = index_text; !rest.empty();) {
    const auto byte = static_cast<unsigned char>(rest.front());
    // ASCII is copied as it stands, including the backslash escapes the JSON already has, which
    // JavaScript reads the same way.
    if (byte < 0x80) {
      script += rest.front();
      rest.remove_prefix(1);
      continue;
    }
    const Utf8Char u = DecodeUtf8(rest);
    // Bytes that do not decode become the replacement character, so bad input still gives a script
    // that parses.
    const char32_t c = u.What == Utf8Char::Status::kOk ? u.Character : U'\uFFFD';
    if (c > 0xFFFF) {
      escape(0xD800 + ((c - 0x10000) >> 10));
      escape(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      escape(c);
    }
    // At least one byte goes each time, so the loop ends even if the decoder reports a length of
    // zero.
    rest.remove_prefix(std::max<size_t>(u.Length, 1));
  }
  script += ";\n";
  return script;
}

}  // namespace host::gallery
