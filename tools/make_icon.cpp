// Makes the desktop icon from a picture of the banner as vuriduz-headless renders it:
// a square of the frame, area-averaged to each icon size as a PNG file, and the same
// square as an SVG of its pixels for the scalable icon.
//
//   make_icon FRAME.ppm X Y SIDE OUTDIR SIZE...
//
// FRAME.ppm is a binary PPM (what --image writes for a name not ending in .png); the
// square is SIDE x SIDE pixels from (X, Y). OUTDIR gets vuriduz-SIZE.png for each SIZE and
// vuriduz.svg.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/monitor.h"
#include "host/png_image.h"

namespace {

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "make_icon: %s\n", message.c_str());
  std::exit(2);
}

struct Picture {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;  // 0x00RRGGBB
};

Picture ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int depth = 0;
  Picture p;
  in >> magic >> p.Width >> p.Height >> depth;
  in.get();
  if (!in || magic != "P6" || depth != 255 || p.Width <= 0 || p.Height <= 0 || p.Width > 8192 ||
      p.Height > 8192) {
    Fail(path + " is no binary PPM of 8-bit channels");
  }
  p.Pixels.resize(static_cast<size_t>(p.Width) * static_cast<size_t>(p.Height));
  for (uint32_t& pixel : p.Pixels) {
    const int r = in.get(), g = in.get(), b = in.get();
    if (!in) Fail(path + " ends early");
    pixel = static_cast<uint32_t>(r << 16 | g << 8 | b);
  }
  return p;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) Fail("cannot write " + path);
}

int Number(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || value < 0 || value > 8192)
    Fail(std::string("bad number ") + text);
  return static_cast<int>(value);
}

// The square's pixels as rectangles, a run of one colour in a row each: crisp at any
// size, and small for a picture of few colours.
std::string Svg(const uint32_t* square, int side, int stride) {
  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << side << "\" height=\"" << side
      << "\" viewBox=\"0 0 " << side << " " << side << "\" shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side;) {
      const uint32_t colour = square[y * stride + x];
      int end = x + 1;
      while (end < side && square[y * stride + end] == colour) ++end;
      char fill[8];
      std::snprintf(fill, sizeof fill, "%06X", colour & 0xFFFFFF);
      svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x
          << "\" height=\"1\" fill=\"#" << fill << "\"/>\n";
      x = end;
    }
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) Fail("usage: make_icon FRAME.ppm X Y SIDE OUTDIR SIZE...");
  const Picture frame = ReadPpm(argv[1]);
  const int x = Number(argv[2]), y = Number(argv[3]), side = Number(argv[4]);
  const std::string outdir = argv[5];
  if (side == 0 || x + side > frame.Width || y + side > frame.Height) {
    Fail("the square is not inside the frame");
  }
  const uint32_t* square = frame.Pixels.data() + static_cast<size_t>(y) * frame.Width + x;
  for (int i = 6; i < argc; ++i) {
    const int size = Number(argv[i]);
    if (size == 0) Fail("an icon of no pixels");
    std::vector<uint32_t> icon(static_cast<size_t>(size) * static_cast<size_t>(size));
    host::ResampleArea(square, side, side, frame.Width, icon.data(), size, size, size);
    std::string error;
    const std::vector<uint8_t> png = host::EncodePng(icon.data(), size, size, size, &error);
    if (png.empty()) Fail("cannot encode the PNG: " + error);
    WriteFile(outdir + "/vuriduz-" + std::to_string(size) + ".png",
              std::string(png.begin(), png.end()));
  }
  WriteFile(outdir + "/vuriduz.svg", Svg(square, side, frame.Width));
  return 0;
}
