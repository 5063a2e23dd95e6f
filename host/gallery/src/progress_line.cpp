#include "gallery/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host::gallery {

namespace {

std::string Clock(double seconds) {
  const long s = std::lround(std::max(0.0, seconds));
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

std::string ProgressLine(size_t done, size_t total, std::chrono::duration<double> elapsed,
                         int width) {
  char text[128];
  const double seconds = elapsed.count();
  if (done > 0 && seconds > 0) {
    const double rate = static_cast<double>(done) / seconds;
    std::snprintf(text, sizeof text, " %zu/%zu  %.1f/s  %s left", done, total, rate,
                  Clock(static_cast<double>(total - std::min(done, total)) / rate).c_str());
  } else {
    std::snprintf(text, sizeof text, " %zu/%zu", done, total);
  }
  const std::string tail = text;
  const int bar = std::max(0, width - 3 - static_cast<int>(tail.size()));
  const int filled = total == 0 ? bar : static_cast<int>(bar * std::min(done, total) / total);
  // Built in place: g++ 12 warns falsely of an overlap in "[" + std::string(...).
  std::string line = "[";
  line.append(static_cast<size_t>(filled), '#');
  line.append(static_cast<size_t>(bar - filled), '.');
  line += ']';
  line += tail;
  return line;
}

std::string SummaryLine(const RunCounts& c, std::chrono::duration<double> elapsed, bool stopped) {
  char text[256];
  std::snprintf(
      text, sizeof text,
      "vuriduz-gallery: %zu pictures: %zu rendered, %zu unchanged, %zu failed, in %.1f s%s",
      c.Pictures, c.Rendered, c.Unchanged, c.Failed, elapsed.count(),
      stopped ? " (stopped: the index holds what was done)" : "");
  return text;
}

}  // namespace host::gallery
