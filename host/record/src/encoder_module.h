#pragma once
// What the programs and vuriduz-record.so agree on: one C entry point that makes an
// encoder, and the request it takes. The module is built with the programs from the same
// tree; its version and the request's size are checked so that another build's module,
// left in the library directory, is refused rather than misread.
#include <cstddef>
#include <cstdint>
#include <string>

#include "record/video_encoder.h"

#define VURIDUZ_RECORD_EXPORT __attribute__((visibility("default")))

namespace host {

struct EncoderRequest {
  size_t Size = sizeof(EncoderRequest);
  const char* Path = nullptr;
  VideoSettings Settings;
  uint32_t VgaColours[16] = {};  // 0x00RRGGBB: the GIF's palette begins with them
  std::string* Error = nullptr;  // one line when null is returned
};

// The module's file name, and the symbols it exports.
inline constexpr const char* kEncoderModuleName = "vuriduz-record.so";
inline constexpr const char* kEncoderModuleEntry = "VuriduzOpenVideoEncoder";
inline constexpr const char* kEncoderModuleVersion = "VuriduzRecordVersion";

}  // namespace host

// The encoder for the request, owned by the caller (deleted through VideoEncoder's
// destructor; the module stays loaded); null with *Error set when it can't be opened.
extern "C" host::VideoEncoder* VuriduzOpenVideoEncoder(const host::EncoderRequest* request);
