#pragma once
// The gallery's progress on a terminal: one line redrawn in place, with a bar, the
// pictures done of all, the rate and the time left; and the summary line a run ends with.
#include <chrono>
#include <cstddef>
#include <string>

namespace host::gallery {

// `width` columns at most (the bar takes what the text leaves). `elapsed` since the
// pictures began; the rate and time left are blank until a picture is done.
std::string ProgressLine(size_t done, size_t total, std::chrono::duration<double> elapsed,
                         int width = 80);

struct RunCounts {
  size_t Pictures = 0, Rendered = 0, Unchanged = 0, Failed = 0;
};
std::string SummaryLine(const RunCounts& counts, std::chrono::duration<double> elapsed,
                        bool stopped);

}  // namespace host::gallery
