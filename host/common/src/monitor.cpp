#include "host/monitor.h"

#include <algorithm>
#include <cstddef>

namespace host {

namespace {

// Three quarters of a width, to the nearest pixel: 720 to 540, 640 to 480.
int ThreeQuartersOf(int width) {
  return static_cast<int>((int64_t{width} * 3 + 2) / 4);
}

// Along one axis, the source pixels under each destination pixel and how much of it each
// covers. In units of 1/(source * destination): destination pixel i spans
// [i * source, (i + 1) * source), source pixel j spans [j * dest, (j + 1) * dest), so
// every destination pixel's weights add up to `source`.
struct AxisWeights {
  std::vector<int> First;      // first source pixel, per destination pixel
  std::vector<size_t> Offset;  // where its weights start; Offset[i + 1] where they end
  std::vector<uint32_t> Weight;
};

AxisWeights WeightsFor(int source, int destination) {
  AxisWeights axis;
  axis.First.reserve(destination);
  axis.Offset.reserve(destination + 1);
  const int64_t n = source, m = destination;
  for (int64_t i = 0; i < m; ++i) {
    const int64_t low = i * n, high = (i + 1) * n;
    int64_t j = low / m;
    axis.First.push_back(static_cast<int>(j));
    axis.Offset.push_back(axis.Weight.size());
    // Source pixels end before n * m, so j stays below n.
    for (; j * m < high; ++j) {
      axis.Weight.push_back(
          static_cast<uint32_t>(std::min((j + 1) * m, high) - std::max(j * m, low)));
    }
  }
  axis.Offset.push_back(axis.Weight.size());
  return axis;
}

}  // namespace

std::optional<Aspect> ParseAspect(std::string_view name) {
  if (name == "square") return Aspect::kSquare;
  if (name == "4:3") return Aspect::kFourThree;
  if (name == "stretch") return Aspect::kStretch;
  return std::nullopt;
}

const char* AspectName(Aspect aspect) {
  switch (aspect) {
    case Aspect::kFourThree:
      return "4:3";
    case Aspect::kStretch:
      return "stretch";
    case Aspect::kSquare:
      break;
  }
  return "square";
}

Rect PicturePlacement(int frame_width, int frame_height, Aspect aspect, int box_width,
                      int box_height) {
  if (frame_width <= 0 || frame_height <= 0 || box_width <= 0 || box_height <= 0) return {};
  int width = box_width, height = box_height;
  switch (aspect) {
    case Aspect::kSquare: {
      const int scale = std::max(1, std::min(box_width / frame_width, box_height / frame_height));
      width = frame_width * scale;
      height = frame_height * scale;
      break;
    }
    case Aspect::kFourThree:
      if (int64_t{box_width} * 3 <= int64_t{box_height} * 4) {
        height = ThreeQuartersOf(box_width);
      } else {
        width = static_cast<int>((int64_t{box_height} * 4 + 1) / 3);
      }
      break;
    case Aspect::kStretch:
      break;
  }
  if (width <= 0 || height <= 0) return {};
  return {(box_width - width) / 2, (box_height - height) / 2, width, height};
}

Rect PictureAtScale(int frame_width, int frame_height, Aspect aspect, int scale) {
  if (frame_width <= 0 || frame_height <= 0 || scale <= 0) return {};
  const int width = frame_width * scale;
  return {0, 0, width,
          aspect == Aspect::kFourThree ? ThreeQuartersOf(width) : frame_height * scale};
}

// Each output pixel is the mean of the frame pixels under it, each weighted by the part of
// the output pixel it covers. An integer-scaled picture only repeats the frame's pixels,
// so its area average is the frame's: scaling to the largest integer first and then
// smoothing gives exactly this, and it is computed from the frame directly. Every frame
// pixel reaches the output with its whole weight at any size, up or down (bilinear
// sampling skips pixels when it shrinks), and an output pixel inside one frame pixel keeps
// that pixel's colour. A window may instead let the GPU scale its integer-scaled texture
// bilinearly: that spreads an edge over about 1.35 pixels where this spreads it over one.
void ResampleArea(const uint32_t* source, int source_width, int source_height, int source_stride,
                  uint32_t* destination, int width, int height, int destination_stride) {
  if (source_width <= 0 || source_height <= 0 || width <= 0 || height <= 0) return;
  const AxisWeights across = WeightsFor(source_width, width);
  const AxisWeights down = WeightsFor(source_height, height);
  // Across first: each source row's weighted sums per destination column and channel.
  std::vector<uint32_t> rows(static_cast<size_t>(source_height) * width * 3);
  for (int y = 0; y < source_height; ++y) {
    const uint32_t* in = source + static_cast<size_t>(y) * source_stride;
    uint32_t* out = rows.data() + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x, out += 3) {
      uint32_t r = 0, g = 0, b = 0;
      const uint32_t* p = in + across.First[x];
      for (size_t k = across.Offset[x]; k < across.Offset[x + 1]; ++k, ++p) {
        const uint32_t w = across.Weight[k];
        r += w * (*p >> 16 & 0xFF);
        g += w * (*p >> 8 & 0xFF);
        b += w * (*p & 0xFF);
      }
      out[0] = r;
      out[1] = g;
      out[2] = b;
    }
  }
  // Then down, and the sum over the weights' total (source_width * source_height),
  // rounded. (sum + total / 2 + 0.5) / total lies at least 0.5 / total away from an
  // integer, and double arithmetic comes far closer than that for any source under 2^40
  // pixels, so its floor is the exact integer quotient.
  const double total = static_cast<double>(source_width) * source_height;
  const double inverse = 1.0 / total;
  const double half = static_cast<double>(static_cast<int64_t>(total) / 2) + 0.5;
  std::vector<uint64_t> sums(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    int row = down.First[y];
    for (size_t k = down.Offset[y]; k < down.Offset[y + 1]; ++k, ++row) {
      const uint64_t w = down.Weight[k];
      const uint32_t* in = rows.data() + static_cast<size_t>(row) * width * 3;
      for (size_t i = 0; i < sums.size(); ++i) sums[i] += w * in[i];
    }
    uint32_t* out = destination + static_cast<size_t>(y) * destination_stride;
    for (int x = 0; x < width; ++x) {
      uint32_t pixel = 0;
      for (int c = 0; c < 3; ++c) {
        const auto level =
            static_cast<uint32_t>((static_cast<double>(sums[x * 3 + c]) + half) * inverse);
        pixel = pixel << 8 | std::min<uint32_t>(level, 255);
      }
      out[x] = pixel;
    }
  }
}

MonitorImage ShowOnMonitor(const uint32_t* frame, int frame_width, int frame_height, int stride,
                           Aspect aspect, int box_width, int box_height) {
  MonitorImage image;
  if (box_width <= 0 || box_height <= 0) return image;
  image.Width = box_width;
  image.Height = box_height;
  image.Pixels.assign(static_cast<size_t>(box_width) * box_height, 0);
  image.Picture = PicturePlacement(frame_width, frame_height, aspect, box_width, box_height);
  const Rect& p = image.Picture;
  if (p.Width == 0) return image;
  if (aspect != Aspect::kSquare) {
    // These always fit in the box.
    ResampleArea(frame, frame_width, frame_height, stride,
                 image.Pixels.data() + static_cast<size_t>(p.Y) * box_width + p.X, p.Width,
                 p.Height, box_width);
    return image;
  }
  // Square: each frame pixel repeated scale times each way; the part inside the box.
  const int scale = p.Width / frame_width;
  const int x0 = std::max(0, p.X), x1 = std::min(box_width, p.X + p.Width);
  const int y0 = std::max(0, p.Y), y1 = std::min(box_height, p.Y + p.Height);
  for (int y = y0; y < y1; ++y) {
    const uint32_t* in = frame + static_cast<size_t>((y - p.Y) / scale) * stride;
    uint32_t* out = image.Pixels.data() + static_cast<size_t>(y) * box_width;
    for (int x = x0; x < x1; ++x) out[x] = in[(x - p.X) / scale];
  }
  return image;
}

}  // namespace host
