#pragma once
// PNG files read back through libpng, for the tests that write them.
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace host {

struct DecodedPng {
  int Width = 0, Height = 0;
  int BitDepth = 0, ColourType = -1;  // from the IHDR chunk
  std::vector<uint32_t> Pixels;       // 0x00RRGGBB
};

// A file's bytes; none when it cannot be read.
inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline DecodedPng DecodePng(const std::vector<uint8_t>& file) {
  DecodedPng d;
  // The signature, then IHDR: length, type, width, height, bit depth, colour type.
  if (file.size() < 33) return d;
  d.BitDepth = file[24];
  d.ColourType = file[25];
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return d;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return d;
  d.Width = static_cast<int>(image.width);
  d.Height = static_cast<int>(image.height);
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    d.Pixels.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
  return d;
}

}  // namespace host
