#include "record/video_encoder.h"

#include <dlfcn.h>

#include <cstring>
#include <system_error>

#include "encoder_module.h"
#include "pc/vga_display.h"

namespace host {

namespace {

using OpenFunction = VideoEncoder* (*)(const EncoderRequest*);

struct Module {
  OpenFunction Open = nullptr;
  std::string Error;  // why there is none
};

// Where vuriduz-record.so is looked for: beside the program (the build tree, or a
// program copied with it), then in the library directory the install puts it in,
// relative to the program's, so an installed tree works wherever it was put. Never the
// dynamic loader's search path or the working directory: a file there is not ours.
std::vector<std::filesystem::path> ModuleCandidates() {
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed || program.empty()) return {};
  const std::filesystem::path directory = program.parent_path();
  return {directory / kEncoderModuleName,
          (directory / VURIDUZ_RECORD_MODULE_FROM_BINDIR / kEncoderModuleName).lexically_normal()};
}

Module Load() {
  Module module;
  const std::vector<std::filesystem::path> candidates = ModuleCandidates();
  std::string why = "not found beside the program or in its library directory";
  for (const std::filesystem::path& candidate : candidates) {
    std::error_code failed;
    if (!std::filesystem::exists(candidate, failed)) continue;
    // Kept for the life of the process: the encoders it made point into it.
    void* library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* text = ::dlerror();
      why = text != nullptr ? text : "it can't be loaded";
      break;
    }
    const auto* version = static_cast<const char*>(::dlsym(library, kEncoderModuleVersion));
    module.Open = reinterpret_cast<OpenFunction>(::dlsym(library, kEncoderModuleEntry));
    if (version == nullptr || module.Open == nullptr ||
        std::strcmp(version, VURIDUZ_VERSION) != 0) {
      module.Open = nullptr;
      why = candidate.string() + " is not the one of vuriduz " VURIDUZ_VERSION;
    }
    break;
  }
  if (module.Open == nullptr) {
    module.Error = std::string("recordings need ") + kEncoderModuleName + ": " + why;
  }
  return module;
}

}  // namespace

bool HalfChromaKeepsPicture(int frame_width, Aspect aspect, int box_width, int box_height) {
  if (aspect != Aspect::kSquare) return false;
  const Rect p = PicturePlacement(frame_width, pc::kDisplayHeight, aspect, box_width, box_height);
  return p.Width > 0 && (p.Width / frame_width) % 2 == 0 && p.X % 2 == 0 && p.Y % 2 == 0;
}

std::unique_ptr<VideoEncoder> VideoEncoder::Open(const std::filesystem::path& path,
                                                 const VideoSettings& settings,
                                                 std::string* error) {
  static const Module module = Load();
  if (module.Open == nullptr) {
    if (error) *error = module.Error;
    return nullptr;
  }
  EncoderRequest request;
  const std::string name = path.string();
  request.Path = name.c_str();
  request.Settings = settings;
  for (int i = 0; i < 16; ++i) request.VgaColours[i] = pc::PaletteRgb(i);
  std::string why = "the recording library refused the recording";
  request.Error = &why;
  std::unique_ptr<VideoEncoder> encoder(module.Open(&request));
  if (encoder == nullptr && error) *error = why;
  return encoder;
}

}  // namespace host
