#pragma once
// Screenshots: the picture of a frame as the monitor shows it, written as a PNG file
// under a name that was free (vuriduz-0001.png, vuriduz-0002.png, ...), and one line at
// the end of the run that says where they went or why they could not be written. The
// recordings finished get their names here too (vuriduz-0001.webm, ...), and a line
// after the screenshots'. The only files a front-end ever writes, and only on the
// user's key.
#include <filesystem>
#include <string>
#include <vector>

#include "host/monitor.h"
#include "pc/vga_display.h"

namespace host {

// The picture of `display` as the monitor shows it in a box of box_width x box_height
// host pixels (a window's size), without the black around it: the integer-scaled,
// 4:3 or stretched picture itself, as much of it as the box shows.
MonitorImage PictureOnMonitor(const pc::DisplayState& display, Aspect aspect, int box_width,
                              int box_height);

// The PNG file of `display` as the monitor shows it in a box of box_width x box_height:
// the whole box, black around the picture, when `whole_box`; otherwise the picture alone,
// as PictureOnMonitor cuts it. A square picture goes from the rasteriser's palette
// indices straight into the file's rows, 4 bits a pixel; a 4:3 or stretched one mixes
// colours at its edges and is written as RGB. Empty, with the reason in *error, on a
// failure.
std::vector<uint8_t> MonitorPng(const pc::DisplayState& display, Aspect aspect, int box_width,
                                int box_height, bool whole_box, std::string* error);

class ScreenshotFolder {
 public:
  static constexpr int kMaxNumber = 9999;

  explicit ScreenshotFolder(std::filesystem::path directory) : directory_(std::move(directory)) {}

  // Writes `picture` as the first free name from the last one taken on. A name that
  // exists is never touched: each is created only if it was not there (O_EXCL), so two
  // runs side by side cannot write one file. On a failure nothing is left behind, and the
  // reason is kept for Report.
  bool Save(const MonitorImage& picture);
  // The picture of `display` as the monitor shows it in the box, as Save writes it.
  bool Save(const pc::DisplayState& display, Aspect aspect, int box_width, int box_height);

  // A whole recording at `part` (in the directory) takes the first free name
  // vuriduz-NNNN.<ending> from the last one taken on; an existing name is never written
  // over (the rename fails instead, and the next name is tried). On a failure `part` is
  // removed and the reason kept for Report.
  bool KeepRecording(const std::filesystem::path& part, const std::string& ending);
  // A recording that could not be made, for Report.
  void RecordingFailed(const std::string& reason) { recording_failure_ = reason; }

  // The lines for standard error at the end of the run, with their line ends; empty when
  // nothing was asked for. "screenshots: vuriduz-0001.png in DIR", several named first
  // to last, and a failure as "cannot write a screenshot in DIR: REASON"; then
  // "recordings: ..." and "cannot write a recording in DIR: REASON" alike.
  std::string Report() const;

  const std::filesystem::path& Directory() const { return directory_; }
  const std::vector<std::string>& Written() const { return written_; }

 private:
  // `png` under the next free name; empty is a failure for `error`.
  bool SavePng(const std::vector<uint8_t>& png, const std::string& error);

  std::filesystem::path directory_;
  int next_ = 1;
  std::vector<std::string> written_;
  std::string failure_;
  int next_recording_ = 1;
  std::vector<std::string> recordings_;
  std::string recording_failure_;
};

}  // namespace host
