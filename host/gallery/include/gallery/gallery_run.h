#pragma once
// vuriduz-gallery's run: the tree walked once, each picture that changed since the index
// was written rendered on its own machine by one of `Jobs` threads, then the index and
// the page written. A stop (Ctrl-C) ends every picture under way at its machine's next
// safe point, and the index is written of what is done.
#include <atomic>
#include <ostream>

#include "gallery/gallery_options.h"
#include "gallery/picture_render.h"

namespace host::gallery {

// Exit status: 0 every picture rendered, 1 some failed, 2 the run could not be made
// (a bad SRC or OUT: one line on `err`), 130 stopped.
inline constexpr int kStoppedStatus = 130;

// `progress`: draw the progress line on `err` (a terminal `columns` wide); otherwise only
// the summary. `render` takes the per-picture limits (tests shorten the time).
int RunGallery(const GalleryOptions& options, const std::atomic<bool>& stop, std::ostream& err,
               bool progress, const RenderOptions& render = {}, int columns = 80);

}  // namespace host::gallery
