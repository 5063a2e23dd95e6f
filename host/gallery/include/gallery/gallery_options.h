#pragma once
// vuriduz-gallery's command line.
#include <filesystem>
#include <string>
#include <vector>

namespace host::gallery {

struct GalleryOptions {
  std::filesystem::path Source, Out;
  int Jobs = 0;  // 0: one a core
  int Scale = 1;
  int ThumbWidth = 240;
  bool FollowSauce = true;
  bool Help = false, Version = false;
};

// False with the reason in *error for a command line that is not one.
bool ParseGalleryArgs(const std::vector<std::string>& args, GalleryOptions& options,
                      std::string* error);

std::string GalleryUsage();

}  // namespace host::gallery
