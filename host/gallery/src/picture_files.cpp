#include "gallery/picture_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/monitor.h"
#include "host/png_image.h"

namespace host::gallery {

namespace fs = std::filesystem;

namespace {

// The temporaries of one process never share a name: threads write side by side.
std::string TemporaryName(const fs::path& path) {
  static std::atomic<uint64_t> serial{0};
  return path.string() + ".tmp-" + std::to_string(::getpid()) + "-" +
         std::to_string(serial.fetch_add(1));
}

std::vector<uint32_t> Scaled(const RenderedPicture& p, int scale) {
  std::vector<uint32_t> out(static_cast<size_t>(p.Width) * scale * p.Height * scale);
  const size_t width = static_cast<size_t>(p.Width) * scale;
  for (int y = 0; y < p.Height; ++y) {
    uint32_t* row = out.data() + static_cast<size_t>(y) * scale * width;
    for (int x = 0; x < p.Width; ++x)
      std::fill_n(row + static_cast<size_t>(x) * scale, scale, p.Pixels[y * p.Width + x]);
    for (int k = 1; k < scale; ++k) std::copy_n(row, width, row + k * width);
  }
  return out;
}

bool WritePng(const fs::path& path, const uint32_t* pixels, int width, int height,
              std::string* error) {
  const std::vector<uint8_t> png = EncodePng(pixels, width, height, width, error);
  if (png.empty()) return false;
  return WriteFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), error);
}

}  // namespace

bool WriteFileAtomically(const fs::path& path, std::string_view bytes, std::string* error) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) {
    *error = "cannot make " + path.parent_path().string() + ": " + ec.message();
    return false;
  }
  const std::string temporary = TemporaryName(path);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot write " + temporary + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const int saved = errno;
  if (::close(fd) != 0 || done < bytes.size()) {
    *error =
        "cannot write " + temporary + ": " + std::strerror(done < bytes.size() ? saved : errno);
    ::unlink(temporary.c_str());
    return false;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "cannot rename " + temporary + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool WritePictureFiles(const RenderedPicture& picture, int scale, int thumb_max_width,
                       const fs::path& png, const fs::path& thumb, PictureFiles& out,
                       std::string* error) {
  out.Width = picture.Width * scale;
  out.Height = picture.Height * scale;
  if (scale == 1) {
    if (!WritePng(png, picture.Pixels.data(), out.Width, out.Height, error)) return false;
  } else {
    const std::vector<uint32_t> big = Scaled(picture, scale);
    if (!WritePng(png, big.data(), out.Width, out.Height, error)) return false;
  }
  const int top = std::min(picture.Height, kThumbRows * 16);
  out.ThumbWidth = std::min(thumb_max_width, picture.Width);
  out.ThumbHeight = std::max(1, (top * out.ThumbWidth + picture.Width / 2) / picture.Width);
  std::vector<uint32_t> small(static_cast<size_t>(out.ThumbWidth) * out.ThumbHeight);
  ResampleArea(picture.Pixels.data(), picture.Width, top, picture.Width, small.data(),
               out.ThumbWidth, out.ThumbHeight, out.ThumbWidth);
  return WritePng(thumb, small.data(), out.ThumbWidth, out.ThumbHeight, error);
}

}  // namespace host::gallery
