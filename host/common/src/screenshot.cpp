#include "host/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/png_image.h"

namespace host {

namespace {

std::string NameOf(int number, const char* ending = "png") {
  char name[48];
  std::snprintf(name, sizeof name, "vuriduz-%04d.%.8s", number, ending);
  return name;
}

// "what: vuriduz-0001.x in DIR", the first and last of several.
std::string NamesLine(const char* what, const std::vector<std::string>& names,
                      const std::string& where) {
  if (names.empty()) return "";
  std::string text = std::string(what) + ": " + names.front();
  if (names.size() == 2) text += ", " + names.back();
  if (names.size() > 2)
    text += " \u2026 " + names.back() + " (" + std::to_string(names.size()) + ")";
  return text + " in " + where + "\n";
}

// Moves `from` to `to` unless `to` exists: a hard link, made only when the name is
// free, then the old name removed. EEXIST when it is taken.
bool MoveIfFree(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the exclusive rename.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

// All of `bytes` to `fd`; false with errno set on a failure.
bool WriteBytes(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

MonitorImage PictureOnMonitor(const pc::DisplayState& display, Aspect aspect, int box_width,
                              int box_height) {
  std::vector<uint32_t> frame(pc::kDisplayWidth * pc::kDisplayHeight);
  pc::RenderFrame(display, frame.data());
  const int width = pc::DisplayWidth(display);
  const MonitorImage shown = ShowOnMonitor(frame.data(), width, pc::kDisplayHeight,
                                           pc::kDisplayWidth, aspect, box_width, box_height);
  // The part of the picture inside the box.
  const Rect& p = shown.Picture;
  const int x0 = std::max(0, p.X), x1 = std::min(shown.Width, p.X + p.Width);
  const int y0 = std::max(0, p.Y), y1 = std::min(shown.Height, p.Y + p.Height);
  MonitorImage picture;
  if (x1 <= x0 || y1 <= y0) return picture;
  picture.Width = x1 - x0;
  picture.Height = y1 - y0;
  picture.Picture = {p.X - x0, p.Y - y0, p.Width, p.Height};
  picture.Pixels.reserve(static_cast<size_t>(picture.Width) * picture.Height);
  for (int y = y0; y < y1; ++y) {
    const uint32_t* row = shown.Pixels.data() + static_cast<size_t>(y) * shown.Width;
    picture.Pixels.insert(picture.Pixels.end(), row + x0, row + x1);
  }
  return picture;
}

std::vector<uint8_t> MonitorPng(const pc::DisplayState& display, Aspect aspect, int box_width,
                                int box_height, bool whole_box, std::string* error) {
  if (aspect != Aspect::kSquare) {
    if (!whole_box) {
      const MonitorImage picture = PictureOnMonitor(display, aspect, box_width, box_height);
      return EncodePng(picture.Pixels.data(), picture.Width, picture.Height, picture.Width, error);
    }
    std::vector<uint32_t> frame(pc::kDisplayWidth * pc::kDisplayHeight);
    pc::RenderFrame(display, frame.data());
    const MonitorImage shown =
        ShowOnMonitor(frame.data(), pc::DisplayWidth(display), pc::kDisplayHeight,
                      pc::kDisplayWidth, aspect, box_width, box_height);
    return EncodePng(shown.Pixels.data(), shown.Width, shown.Height, shown.Width, error);
  }
  if (box_width <= 0 || box_height <= 0) {
    if (error) *error = "no picture";
    return {};
  }
  const int width = pc::DisplayWidth(display);
  const Rect p = PicturePlacement(width, pc::kDisplayHeight, aspect, box_width, box_height);
  const int scale = std::max(1, p.Width / width);
  // The whole picture at its scale, then as much of it as the box holds (a box smaller
  // than the picture at scale 1 cuts it, centred).
  std::vector<uint8_t> frame(static_cast<size_t>(width) * scale * pc::kDisplayHeight * scale);
  pc::RenderFrameIndices(display, frame.data(), width * scale, scale);
  const int x0 = std::max(0, p.X), x1 = std::min(box_width, p.X + p.Width);
  const int y0 = std::max(0, p.Y), y1 = std::min(box_height, p.Y + p.Height);
  std::array<uint32_t, 16> palette;
  for (int i = 0; i < 16; ++i) palette[i] = pc::PaletteRgb(i);
  const int stride = width * scale;
  // libpng's default deflate: these files are kept, and its fast one (zlib level 3) made
  // the art's screens 30-45 % larger to save a quarter of a millisecond (bench/
  // BM_IndexedPngLevel).
  if (!whole_box) {
    if (x1 <= x0 || y1 <= y0) {
      if (error) *error = "no picture";
      return {};
    }
    const uint8_t* first = frame.data() + static_cast<size_t>(y0 - p.Y) * stride + (x0 - p.X);
    return EncodeIndexedPng(first, x1 - x0, y1 - y0, stride, palette.data(), 16, false, error);
  }
  // Black (index 0) around the picture.
  std::vector<uint8_t> box(static_cast<size_t>(box_width) * box_height, 0);
  for (int y = y0; y < y1; ++y) {
    std::copy_n(frame.data() + static_cast<size_t>(y - p.Y) * stride + (x0 - p.X), x1 - x0,
                box.data() + static_cast<size_t>(y) * box_width + x0);
  }
  return EncodeIndexedPng(box.data(), box_width, box_height, box_width, palette.data(), 16, false,
                          error);
}

bool ScreenshotFolder::Save(const pc::DisplayState& display, Aspect aspect, int box_width,
                            int box_height) {
  std::string error;
  return SavePng(MonitorPng(display, aspect, box_width, box_height, false, &error), error);
}

bool ScreenshotFolder::Save(const MonitorImage& picture) {
  std::string error;
  return SavePng(
      EncodePng(picture.Pixels.data(), picture.Width, picture.Height, picture.Width, &error),
      error);
}

bool ScreenshotFolder::SavePng(const std::vector<uint8_t>& png, const std::string& error) {
  if (png.empty()) {
    failure_ = error.empty() ? "the picture could not be encoded" : error;
    return false;
  }
  // Each name is tried once: the loop ends at the last number.
  for (; next_ <= kMaxNumber; ++next_) {
    const std::string name = NameOf(next_);
    const std::filesystem::path path = directory_ / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      failure_ = std::strerror(errno);
      return false;
    }
    const bool written = WriteBytes(fd, png);
    const int write_error = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
      failure_ = std::strerror(written ? errno : write_error);
      ::unlink(path.c_str());  // ours: it did not exist before the open
      return false;
    }
    written_.push_back(name);
    ++next_;
    return true;
  }
  failure_ = "every name from " + NameOf(1) + " to " + NameOf(kMaxNumber) + " is taken";
  return false;
}

bool ScreenshotFolder::KeepRecording(const std::filesystem::path& part, const std::string& ending) {
  // Each name is tried once: the loop ends at the last number.
  for (; next_recording_ <= kMaxNumber; ++next_recording_) {
    const std::string name = NameOf(next_recording_, ending.c_str());
    if (MoveIfFree(part, directory_ / name)) {
      recordings_.push_back(name);
      ++next_recording_;
      return true;
    }
    if (errno == EEXIST) continue;
    recording_failure_ = std::strerror(errno);
    ::unlink(part.c_str());
    return false;
  }
  recording_failure_ = "every name from " + NameOf(1, ending.c_str()) + " to " +
                       NameOf(kMaxNumber, ending.c_str()) + " is taken";
  ::unlink(part.c_str());
  return false;
}

std::string ScreenshotFolder::Report() const {
  const std::string where = directory_.string();
  std::string text = NamesLine("screenshots", written_, where);
  if (!failure_.empty()) text += "cannot write a screenshot in " + where + ": " + failure_ + "\n";
  text += NamesLine("recordings", recordings_, where);
  if (!recording_failure_.empty()) {
    text += "cannot write a recording in " + where + ": " + recording_failure_ + "\n";
  }
  return text;
}

}  // namespace host
