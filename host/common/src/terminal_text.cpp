#include "host/terminal_text.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "host/cp437.h"

namespace host {

void AppendColour(std::string& out, bool background, uint32_t rgb) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "\x1b[%d;2;%u;%u;%um", background ? 48 : 38,
                (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  out += buffer;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;  // a full non-blocking output: a frame lost
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteWithin(int fd, std::string_view text, int timeout_ms) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const auto elapsed_ms = [&] {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
  };
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    const long left = timeout_ms - elapsed_ms();
    if (left <= 0) return false;
    pollfd out{fd, POLLOUT, 0};
    if (poll(&out, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
  return true;
}

bool WriteOrGiveUp(int fd, std::string_view text, int timeout_ms) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)))
    return WriteAll(fd, std::string(text));
  char path[48];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const int writer = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (writer < 0) return WriteAll(fd, std::string(text));
  const bool written = WriteWithin(writer, text, timeout_ms);
  close(writer);
  return written;
}

std::string ColouredText(const pc::DisplayState& display, int rows, int columns) {
  const auto cells = pc::ScreenCells(display);
  columns = std::clamp(columns, 0, pc::kDisplayColumns);
  int last_row = std::min(rows, pc::kDisplayRows) - 1;
  // The colours without the blink phase: the last screen stays as it is, and with iCE
  // colours on bit 7 is a bright background.
  auto colours = [&](int y, int x) {
    return pc::CellColoursOf(static_cast<uint8_t>(cells[y][x] >> 8), display.BlinkEnabled, {});
  };
  auto blank = [&](int y, int x) {
    const auto c = static_cast<uint8_t>(cells[y][x]);
    return (c == 0x20 || c == 0x00) && colours(y, x).Background == 0;
  };
  while (last_row >= 0) {
    bool empty = true;
    for (int x = 0; x < columns && empty; ++x) empty = blank(last_row, x);
    if (!empty) break;
    --last_row;
  }
  std::string out;
  for (int y = 0; y <= last_row; ++y) {
    int end = columns;
    while (end > 0 && blank(y, end - 1)) --end;
    uint32_t fg_now = 0xFFFFFFFF, bg_now = 0xFFFFFFFF;
    for (int x = 0; x < end; ++x) {
      const pc::CellColours cell = colours(y, x);
      const uint32_t fg = pc::PaletteRgb(cell.Foreground), bg = pc::PaletteRgb(cell.Background);
      if (fg != fg_now) AppendColour(out, false, fg_now = fg);
      if (bg != bg_now) AppendColour(out, true, bg_now = bg);
      AppendCp437(out, static_cast<uint8_t>(cells[y][x]));
    }
    out += "\x1b[0m\r\n";
  }
  return out;
}

}  // namespace host
