#pragma once
// OUT/index.html and OUT/index.js: a page that works from file:// with nothing else
// (chromium will not fetch a JSON file there, so the index comes as a script that sets
// one global): the thumbnails in a grid, each a link to its whole picture, a filter by
// title, author, group and path, and the totals. No network, nothing to build.
#include <string>
#include <string_view>

namespace host::gallery {

std::string GalleryPageHtml();
// `window.VURIDUZ_GALLERY = {...};` of index.json's text (UTF-8), in ASCII: every
// character beyond it as a \u escape, so that no encoding or line separator can break the
// script.
std::string GalleryPageScript(std::string_view index_text);

}  // namespace host::gallery
