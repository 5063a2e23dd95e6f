#pragma once
// OUT/index.html and OUT/index.js: a page that works from file:// with nothing else
// (chromium will not fetch a JSON file there, so the index comes as a script that sets
// one global): the thumbnails in a grid, each a link to its whole picture, a filter by
// title, author, group and path, and the totals. No network, nothing to build.
#include <nlohmann/json.hpp>
#include <string>

namespace host::gallery {

std::string GalleryPageHtml();
// `window.VURIDUZ_GALLERY = {...};` of the index, in ASCII.
std::string GalleryPageScript(const nlohmann::json& index);

}  // namespace host::gallery
