#pragma once
// The monitor in front of the VGA: how the 720 x 400 (or 640 x 400) picture fills a box
// of host pixels — square pixels at the largest integer scale (the default), the 4:3 of a
// CRT tube, or stretched over the box — centred on black, and the exact area average that
// the 4:3 and stretched pictures are.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace host {

enum class Aspect : uint8_t { kSquare, kFourThree, kStretch };

// "square", "4:3", "stretch".
std::optional<Aspect> ParseAspect(std::string_view name);
const char* AspectName(Aspect aspect);

struct Rect {
  int X = 0, Y = 0, Width = 0, Height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Where a frame of frame_width x frame_height pixels lies in a box. Square: the largest
// integer scale that fits, at least 1 (a box smaller than the frame crops it, centred);
// 4:3: the largest 4:3 rectangle that fits; stretch: the whole box. Nothing for an empty
// box or frame.
Rect PicturePlacement(int frame_width, int frame_height, Aspect aspect, int box_width,
                      int box_height);

// The picture on its own at an integer scale, for a picture with no box around it: square
// W*scale x H*scale, 4:3 W*scale x 3/4 of that. Stretch has no size of its own and is
// given as square.
Rect PictureAtScale(int frame_width, int frame_height, Aspect aspect, int scale);

// A box's pixels, 0x00RRGGBB, row-major and packed.
struct MonitorImage {
  int Width = 0, Height = 0;
  Rect Picture;  // where the frame went
  std::vector<uint32_t> Pixels;
};

// The frame (0x00RRGGBB, rows `stride` pixels apart) as the monitor shows it in the box.
MonitorImage ShowOnMonitor(const uint32_t* frame, int frame_width, int frame_height, int stride,
                           Aspect aspect, int box_width, int box_height);

// The area average of a source picture over a destination of any size: exact, each
// channel rounded to the nearest level.
void ResampleArea(const uint32_t* source, int source_width, int source_height, int source_stride,
                  uint32_t* destination, int width, int height, int destination_stride);

}  // namespace host
