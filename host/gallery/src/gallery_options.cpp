/*
 * Turns the command line into a GalleryOptions and holds the help text. ParseGalleryArgs walks the
 * arguments once, left to right, and stores each option as it meets it, with numbers going through
 * ParseInt. Whatever is not an option is collected, and the count of two is checked only after the
 * loop. Values read before a failing argument stay stored, so the options mean something only when
 * the result is true.
 */
#include "gallery/gallery_options.h"

#include <charconv>

namespace host::gallery {

namespace {

// The whole text must be the number: from_chars stops at the "x" of "4x", short of the end, and it
// takes no leading space or plus sign. Empty text fails too. `out` is written only on success, so
// a refused value leaves the earlier one standing.
bool ParseInt(const std::string& text, int low, int high, int& out) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return false;
  out = value;
  return true;
}

}  // namespace

std::string GalleryUsage() {
  return "usage: vuriduz-gallery SRC OUT [OPTIONS]\n"
         "  Renders every picture of SRC (folders and packs) into OUT: OUT/<path>.png whole,\n"
         "  OUT/<path>.thumb.png its top, OUT/index.json, and OUT/index.html to browse them.\n"
         "  A second run renders only what changed.\n"
         "  --jobs N               pictures rendered at once (1-1024; default: one a core)\n"
         "  --scale N              pictures at N times their size (1-4, default 1)\n"
         "  --thumb W              thumbnails at most W pixels wide (16-720, default 240)\n"
         "  --sauce-settings on|off  follow each record's iCE colours and letter spacing\n"
         "                         (default on)\n"
         "  --help                 this text\n"
         "  --version              the version\n";
}

bool ParseGalleryArgs(const std::vector<std::string>& args, GalleryOptions& options,
                      std::string* error) {
  std::vector<std::string> positional;
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" and an empty argument are too short to be options and count as positional; the
    // empty one is refused after the loop.
    if (options_end || a.size() < 2 || a[0] != '-') {
      positional.push_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    // Returns at once, so SRC and OUT may be missing and later arguments go unread; a bad argument
    // before it still fails first.
    if (a == "--help") {
      options.Help = true;
      return true;
    }
    if (a == "--version") {
      options.Version = true;
      return true;
    }
    // Every other option takes a value, as "--opt VALUE" or "--opt=VALUE".
    std::string name = a, value;
    // The first '=' splits, so a value may hold others. "--jobs=" gives an empty value, which
    // ParseInt refuses.
    if (const size_t eq = a.find('='); eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    } else if (name == "--jobs" || name == "--scale" || name == "--thumb" ||
               name == "--sauce-settings") {
      if (i + 1 == args.size()) {
        *error = name + " needs a value";
        return false;
      }
      // Stepping `i` here keeps the value from being read again as a positional. It is taken
      // whatever it looks like: "--jobs --help" fails on the value "--help".
      value = args[++i];
    }
    if (name == "--jobs") {
      if (!ParseInt(value, 1, 1024, options.Jobs)) {
        *error = "--jobs takes 1 to 1024, not '" + value + "'";
        return false;
      }
    } else if (name == "--scale") {
      // 4 bounds a picture's memory: a byte a pixel, 47 MB for 255 rows at 4 times.
      if (!ParseInt(value, 1, 4, options.Scale)) {
        *error = "--scale takes 1 to 4, not '" + value + "'";
        return false;
      }
    } else if (name == "--thumb") {
      if (!ParseInt(value, 16, 720, options.ThumbWidth)) {
        *error = "--thumb takes 16 to 720, not '" + value + "'";
        return false;
      }
    } else if (name == "--sauce-settings") {
      if (value != "on" && value != "off") {
        *error = "--sauce-settings takes on or off, not '" + value + "'";
        return false;
      }
      options.FollowSauce = value == "on";
    } else {
      *error = "unknown option " + name;
      return false;
    }
  }
  if (positional.size() != 2) {
    *error = positional.size() < 2 ? "needs SRC and OUT" : "takes only SRC and OUT";
    return false;
  }
  if (positional[0].empty() || positional[1].empty()) {
    *error = "SRC and OUT must not be empty";
    return false;
  }
  options.Source = positional[0];
  options.Out = positional[1];
  return true;
}

}  // namespace host::gallery
