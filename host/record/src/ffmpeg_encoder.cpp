/*
 * Turns numbered pictures and mono samples into one media file through FFmpeg's codecs, scaler,
 * resampler and muxer. The exported C entry checks the request and passes it to Open, which starts
 * the codecs, creates the file and wraps a State, where the FFmpeg objects and the first error are
 * kept. Pictures go to the video codec directly or, for animations, after being held until they
 * change; sound passes through an optional resampler and a FIFO that cuts it into codec frames.
 * Packets of both meet in Drain, which retimes them for the muxer. Finish must come last: it
 * flushes these stages in order and writes the trailer.
 */
#include "encoder_module.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace host {

namespace {

// 70,086 / 1,000 frames a second: one frame lasts 500 / 35,043 s.
constexpr AVRational kFrameTime{500, 35043};
// The reciprocal of kFrameTime: 35,043 / 500 = 70.086. The two must change together.
constexpr AVRational kFrameRate{35043, 500};
// A GIF counts in hundredths of a second.
constexpr AVRational kGifTime{1, 100};
// Opus and AAC take 48 kHz, not the chip's rate.
constexpr int kSharedRate = 48000;
// A codec that takes frames of any length gets them this long.
constexpr int kAnyFrameSamples = 4096;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The FFmpeg names that Open looks up. A null Audio is never looked up, because Open turns sound
// off for animations first.
struct FormatCodecs {
  const char* Muxer;
  const char* Video;
  const char* Audio;  // none for an animation
};

// The Matroska answer stands after the switch, so a value outside the enum also gets a complete
// set of names.
FormatCodecs CodecsOf(VideoFormat format) {
  switch (format) {
    case VideoFormat::kWebm:
      return {"webm", "libvpx-vp9", "libopus"};
    case VideoFormat::kMp4:
      return {"mp4", "libx264", "aac"};
    case VideoFormat::kApng:
      return {"apng", "apng", nullptr};
    case VideoFormat::kGif:
      return {"gif", "gif", nullptr};
    case VideoFormat::kMkv:
      break;
  }
  return {"matroska", "ffv1", "flac"};
}

// The GIF's palette: the VGA's 16 colours exactly, then a 6 x 8 x 5 cube for the mixed
// colours of a 4:3 or stretched picture's edges.
constexpr int kCubeRed = 6, kCubeGreen = 8, kCubeBlue = 5;
// Fill writes exactly this many entries and IndexOf returns a uint8_t, so a cube of another size
// must still end at index 255.
static_assert(16 + kCubeRed * kCubeGreen * kCubeBlue == 256);

// Rounds a channel of 0 to 255 to the nearest of `levels` even steps. With 6 levels, 128 gives
// (128 * 5 + 127) / 255 = 3.
uint8_t CubeLevel(uint32_t channel, int levels) {
  return static_cast<uint8_t>((channel * (levels - 1) + 127) / 255);
}

// The way back from CubeLevel: level 3 of 6 becomes (765 + 2) / 5 = 153. The lowest level gives 0
// and the highest 255, so black and white stay exact.
uint32_t CubeChannel(int level, int levels) {
  return static_cast<uint32_t>((level * 255 + (levels - 1) / 2) / (levels - 1));
}

// Colours is what the file's palette holds and Vga finds the first 16 of them by value, so those
// colours never pass through the cube's rounding.
struct GifPalette {
  uint32_t Colours[256];
  std::map<uint32_t, uint8_t> Vga;

  void Fill(const uint32_t (&vga)[16]) {
    for (int i = 0; i < 16; ++i) {
      Colours[i] = vga[i] & 0xFFFFFF;
      // If two of the 16 are equal, emplace keeps the lower index; both entries show the same
      // colour.
      Vga.emplace(Colours[i], static_cast<uint8_t>(i));
    }
    int i = 16;
    for (int r = 0; r < kCubeRed; ++r) {
      for (int g = 0; g < kCubeGreen; ++g) {
        for (int b = 0; b < kCubeBlue; ++b) {
          Colours[i++] = CubeChannel(r, kCubeRed) << 16 | CubeChannel(g, kCubeGreen) << 8 |
                         CubeChannel(b, kCubeBlue);
        }
      }
    }
  }

  // The cube's index must follow the nesting of Fill's loops, blue fastest and red slowest.
  // 0x804020 has levels 3, 2 and 1, so its index is 16 + (3 * 8 + 2) * 5 + 1 = 147, which Fill set
  // to 0x994940.
  uint8_t IndexOf(uint32_t rgb) const {
    const auto it = Vga.find(rgb & 0xFFFFFF);
    if (it != Vga.end()) return it->second;
    const int r = CubeLevel(rgb >> 16 & 0xFF, kCubeRed);
    const int g = CubeLevel(rgb >> 8 & 0xFF, kCubeGreen);
    const int b = CubeLevel(rgb & 0xFF, kCubeBlue);
    return static_cast<uint8_t>(16 + (r * kCubeGreen + g) * kCubeBlue + b);
  }
};

// Owns the FFmpeg objects of one recording. Its bool methods return false once Fail has noted a
// reason, and a non-empty Error is what FfmpegEncoder::Failed reports, so later input is ignored.
struct State {
  VideoSettings Settings;
  std::string Error;  // the first failure
  AVFormatContext* Output = nullptr;
  bool HeaderWritten = false;

  AVCodecContext* Video = nullptr;
  AVStream* VideoStream = nullptr;
  int CodedWidth = 0, CodedHeight = 0;  // the picture, made even for 4:2:0
  SwsContext* Scaler = nullptr;
  std::vector<uint32_t> Padded;  // an odd-sized picture with its black edge
  GifPalette Palette;
  // Machine frame numbers, -1 before the first picture. Times in the file count from FirstFrame,
  // so a recording begun at frame 5,000 still starts at 0.
  int64_t FirstFrame = -1, LastFrame = -1;
  // An animation holds its picture until a different one comes.
  std::vector<uint32_t> Held;
  int64_t HeldPts = -1;                  // none held
  int64_t NextSlot = 0;                  // a GIF's
  std::map<int64_t, int64_t> Durations;  // by a picture's time, until its packet is out

  AVCodecContext* Audio = nullptr;
  AVStream* AudioStream = nullptr;
  SwrContext* Resampler = nullptr;
  AVAudioFifo* Fifo = nullptr;
  int AudioFrameSamples = 0;
  // The sound's clock: samples handed to the codec so far, at the codec's rate and not the chip's.
  int64_t SamplesSent = 0;
  std::vector<uint8_t> Converted;

  // Also runs when Open gives up halfway, so any of these may still be null. The file is closed
  // here only if Finish hasn't done it, and no trailer is written. The streams go with Output.
  ~State() {
    sws_freeContext(Scaler);
    swr_free(&Resampler);
    if (Fifo != nullptr) av_audio_fifo_free(Fifo);
    avcodec_free_context(&Video);
    avcodec_free_context(&Audio);
    if (Output != nullptr) {
      if (Output->pb != nullptr) avio_closep(&Output->pb);
      avformat_free_context(Output);
    }
  }

  // Later failures are usually consequences of the first, so they don't replace it. Returning
  // false lets a caller write `return Fail(...)`. With an empty `what`, the line is FFmpeg's text
  // for the code alone.
  bool Fail(const std::string& what, int code = 0) {
    if (!Error.empty()) return false;
    Error = code == 0 ? what : what.empty() ? AvError(code) : what + ": " + AvError(code);
    return false;
  }

  // The unit of a picture's pts inside the codec: frames for most formats, hundredths of a second
  // for a GIF, where slot k therefore has pts 2k.
  AVRational VideoTime() const {
    return Settings.Format == VideoFormat::kGif ? kGifTime : kFrameTime;
  }

  // A GIF's pictures begin on whole slots of two hundredths of a second, the shortest
  // delay players keep (a shorter one they show as a tenth); each slot shows the frame
  // in progress as it begins. Slot k begins in frame floor(k * 2/100 s * 70.086/s).
  static int64_t SlotFrame(int64_t slot) { return slot * 140172 / 100000; }
  // The first slot that begins at or after the start of frame `offset`.
  static int64_t FirstSlotOf(int64_t offset) { return (offset * 100000 + 140171) / 140172; }

  // Needs Output already allocated, since the container's flags decide a codec flag. Settings go
  // in before avcodec_open2, and the stream's parameters are copied after it, when the codec has
  // filled in its headers.
  bool OpenVideo(const AVCodec* codec) {
    Video = avcodec_alloc_context3(codec);
    if (Video == nullptr) return Fail("out of memory");
    const VideoFormat format = Settings.Format;
    const bool half =
        Settings.HalfChroma && (format == VideoFormat::kWebm || format == VideoFormat::kMp4);
    const AVPixelFormat yuv = half ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;
    // 4:2:0 shares one colour sample among 2 x 2 pixels, so both sides are rounded up to even: 721
    // becomes 722 and 720 stays. EmitPicture fills the added column or row with black.
    CodedWidth = half ? (Settings.Width + 1) & ~1 : Settings.Width;
    CodedHeight = half ? (Settings.Height + 1) & ~1 : Settings.Height;
    Video->width = CodedWidth;
    Video->height = CodedHeight;
    Video->time_base = VideoTime();
    Video->framerate = kFrameRate;
    Video->sample_aspect_ratio = {1, 1};
    // A few threads: the machine and the other encoders share the cores.
    Video->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    switch (format) {
      case VideoFormat::kMkv:
        Video->pix_fmt = AV_PIX_FMT_0RGB32;  // 0x00RRGGBB in memory order, as given
        // A key frame about once a second (70 / 70.086), so that seeking needn't decode from far
        // back.
        Video->gop_size = 70;
        av_opt_set(Video->priv_data, "level", "3", 0);
        // A checksum in each FFV1 slice lets a decoder notice damaged data.
        av_opt_set(Video->priv_data, "slicecrc", "1", 0);
        break;
      case VideoFormat::kWebm:
      case VideoFormat::kMp4:
        Video->pix_fmt = yuv;
        // These tags describe what the scaler below produces by default, limited range with the
        // BT.601 matrix. They must agree with it, or players show shifted colours.
        Video->color_range = AVCOL_RANGE_MPEG;
        Video->colorspace = AVCOL_SPC_SMPTE170M;
        Video->color_primaries = AVCOL_PRI_SMPTE170M;
        Video->color_trc = AVCOL_TRC_SMPTE170M;
        Video->gop_size = 140;
        if (format == VideoFormat::kWebm) {
          // Constant quality, at the speed of a live picture.
          Video->bit_rate = 0;
          av_opt_set(Video->priv_data, "deadline", "realtime", 0);
          av_opt_set(Video->priv_data, "cpu-used", "8", 0);
          av_opt_set(Video->priv_data, "row-mt", "1", 0);
          // Together with the bit rate of 0, this makes libvpx hold a constant quality; with a
          // nonzero rate, crf would only limit the quality within that rate.
          av_opt_set(Video->priv_data, "crf", "14", 0);
        } else {
          av_opt_set(Video->priv_data, "preset", "veryfast", 0);
          av_opt_set(Video->priv_data, "crf", "10", 0);
          av_opt_set(Video->priv_data, "tune", "psnr", 0);
        }
        // Source and target have the same size, so only the colour format changes. It is the coded
        // size, which is why EmitPicture must pad an odd picture before scaling.
        Scaler = sws_getContext(CodedWidth, CodedHeight, AV_PIX_FMT_0RGB32, CodedWidth, CodedHeight,
                                yuv, SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr,
                                nullptr, nullptr);
        if (Scaler == nullptr) return Fail("the picture can't be converted to Y'CbCr");
        break;
      case VideoFormat::kApng:
        Video->pix_fmt = AV_PIX_FMT_RGB24;
        break;
      case VideoFormat::kGif:
        Video->pix_fmt = AV_PIX_FMT_PAL8;
        // Each picture whole: FFmpeg's own decoder puts a scroll's pictures of only the
        // changed rectangle, or with transparent pixels, back together wrong.
        av_opt_set(Video->priv_data, "gifflags", "0", 0);
        break;
    }
    // Such containers keep the codec's headers once, at file level. The codec must know before it
    // opens, or it would put them in the packets instead.
    if (Output->oformat->flags & AVFMT_GLOBALHEADER) Video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = avcodec_open2(Video, codec, nullptr);
    if (code < 0) return Fail(std::string("the ") + codec->name + " encoder can't start", code);
    VideoStream = avformat_new_stream(Output, nullptr);
    if (VideoStream == nullptr) return Fail("out of memory");
    VideoStream->time_base = Video->time_base;
    VideoStream->avg_frame_rate = kFrameRate;
    VideoStream->r_frame_rate = kFrameRate;
    code = avcodec_parameters_from_context(VideoStream->codecpar, Video);
    if (code < 0) return Fail("the video stream", code);
    return true;
  }

  // Chooses a rate and sample format the codec takes, then builds a resampler only if they differ
  // from the 16-bit samples given.
  bool OpenAudio(const AVCodec* codec) {
    Audio = avcodec_alloc_context3(codec);
    if (Audio == nullptr) return Fail("out of memory");
    int rate = Settings.SampleRate;
    // No list means the codec names no limits, and the given rate stays. The list ends with a 0.
    // If it has 48,000 but not 49,716, the rate becomes 48,000; if it has neither, its first entry
    // is used.
    if (codec->supported_samplerates != nullptr) {
      bool kept = false, shared = false;
      for (const int* r = codec->supported_samplerates; *r != 0; ++r) {
        kept |= *r == rate;
        shared |= *r == kSharedRate;
      }
      if (!kept) rate = shared ? kSharedRate : codec->supported_samplerates[0];
    }
    Audio->sample_rate = rate;
    Audio->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&Audio->ch_layout, 1);
    Audio->time_base = {1, rate};
    // Only the lossy codecs have a bit rate to aim at; FLAC's size follows from the sound.
    if (Settings.Format != VideoFormat::kMkv) Audio->bit_rate = 160000;
    if (Output->oformat->flags & AVFMT_GLOBALHEADER) Audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = avcodec_open2(Audio, codec, nullptr);
    if (code < 0) return Fail(std::string("the ") + codec->name + " encoder can't start", code);
    // Codecs with a fixed frame size must get exactly that many samples per frame, except perhaps
    // in the last; EmitSound cuts the FIFO by this number.
    AudioFrameSamples =
        (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || Audio->frame_size <= 0
            ? kAnyFrameSamples
            : Audio->frame_size;
    // A null Resampler is how QueueSound knows that samples can go into the FIFO unchanged.
    if (rate != Settings.SampleRate || Audio->sample_fmt != AV_SAMPLE_FMT_S16) {
      AVChannelLayout mono;
      av_channel_layout_default(&mono, 1);
      code = swr_alloc_set_opts2(&Resampler, &Audio->ch_layout, Audio->sample_fmt, rate, &mono,
                                 AV_SAMPLE_FMT_S16, Settings.SampleRate, 0, nullptr);
      if (code >= 0) code = swr_init(Resampler);
      if (code < 0) return Fail("the sound can't be resampled", code);
    }
    // This is only the starting capacity: av_audio_fifo_write enlarges the FIFO when a larger
    // piece comes.
    Fifo = av_audio_fifo_alloc(Audio->sample_fmt, 1, AudioFrameSamples);
    if (Fifo == nullptr) return Fail("out of memory");
    AudioStream = avformat_new_stream(Output, nullptr);
    if (AudioStream == nullptr) return Fail("out of memory");
    AudioStream->time_base = Audio->time_base;
    code = avcodec_parameters_from_context(AudioStream->codecpar, Audio);
    if (code < 0) return Fail("the sound stream", code);
    return true;
  }

  // Every packet the encoder has ready, into the file.
  bool Drain(AVCodecContext* codec, AVStream* stream) {
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) return Fail("out of memory");
    bool ok = true;
    for (;;) {
      const int code = avcodec_receive_packet(codec, packet);
      // Both are normal ends: the codec wants more input, or it has been flushed and is empty.
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) break;
      if (code < 0) {
        ok = Fail("encoding", code);
        break;
      }
      if (codec == Video) {
        // A codec may give packets late or in another order than its pictures, so the duration is
        // found by pts. This has to happen before the rescaling below, while the packet's pts is
        // still in the codec's time, as the map's keys are.
        const auto it = Durations.find(packet->pts);
        if (it != Durations.end()) {
          packet->duration = it->second;
          Durations.erase(it);
        }
      }
      if (codec == Video) {
        // Up, not to the nearest: in a container's coarser time (Matroska's milliseconds)
        // each picture then begins inside its own frame, never before it.
        constexpr auto kUp = static_cast<AVRounding>(AV_ROUND_UP | AV_ROUND_PASS_MINMAX);
        // Frame 1 begins at 14.27 ms and is written as 15; the nearest, 14, would still belong to
        // frame 0. The time base is read from the stream for each packet because writing the
        // header may have changed it.
        packet->pts = av_rescale_q_rnd(packet->pts, codec->time_base, stream->time_base, kUp);
        packet->dts = av_rescale_q_rnd(packet->dts, codec->time_base, stream->time_base, kUp);
        packet->duration = av_rescale_q(packet->duration, codec->time_base, stream->time_base);
      } else {
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      }
      packet->stream_index = stream->index;
      // The muxer takes over the packet's data and leaves the packet blank, so the loop can use it
      // again. It may hold packets back to interleave picture and sound by time.
      const int written = av_interleaved_write_frame(Output, packet);
      if (written < 0) {
        ok = Fail("", written);
        break;
      }
    }
    av_packet_free(&packet);
    return ok;
  }

  // An animation's picture from `pts` on: a repeat of the one held lengthens it.
  void OfferPicture(const uint32_t* pixels, int64_t pts) {
    const size_t size = static_cast<size_t>(Settings.Width) * Settings.Height;
    // HeldPts is tested first because Held is empty until the first picture. A repeat needs no
    // other note: the end is fixed when a different picture comes.
    if (HeldPts >= 0 && std::equal(pixels, pixels + size, Held.begin())) return;
    // A picture's duration is known only now, so the codec runs one picture behind and Finish has
    // to send the last. If frames 0 to 9 look alike and 10 differs, this emits pts 0 with end 10.
    if (HeldPts >= 0 && !EmitPicture(Held.data(), HeldPts, pts)) return;
    Held.assign(pixels, pixels + size);
    HeldPts = pts;
  }

  // Emptying the codec after each frame leaves it room for the next one. A null frame starts the
  // flush, and Drain then runs until the codec reports its end.
  bool Send(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    const int code = avcodec_send_frame(codec, frame);
    if (code < 0 && code != AVERROR_EOF) return Fail("encoding", code);
    return Drain(codec, stream);
  }

  // The picture shown from `pts` until `end` into the video encoder.
  bool EmitPicture(const uint32_t* pixels, int64_t pts, int64_t end) {
    AVFrame* frame = av_frame_alloc();
    if (frame == nullptr) return Fail("out of memory");
    frame->format = Video->pix_fmt;
    frame->width = CodedWidth;
    frame->height = CodedHeight;
    // The format and size must be set before this call, which works out the planes from them. Rows
    // may come out longer than the picture, so the copies below step by linesize.
    int code = av_frame_get_buffer(frame, 0);
    if (code < 0) {
      av_frame_free(&frame);
      return Fail("out of memory", code);
    }
    const int width = Settings.Width, height = Settings.Height;
    switch (Settings.Format) {
      case VideoFormat::kMkv:
        for (int y = 0; y < height; ++y) {
          std::memcpy(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0],
                      pixels + static_cast<size_t>(y) * width, static_cast<size_t>(width) * 4);
        }
        break;
      case VideoFormat::kWebm:
      case VideoFormat::kMp4: {
        const uint32_t* source = pixels;
        if (CodedWidth != width || CodedHeight != height) {
          // Refilled with 0 for each picture, so the extra column or row is black and nothing of
          // the previous picture remains.
          Padded.assign(static_cast<size_t>(CodedWidth) * CodedHeight, 0);
          for (int y = 0; y < height; ++y) {
            std::copy_n(pixels + static_cast<size_t>(y) * width, width,
                        Padded.begin() + static_cast<ptrdiff_t>(y) * CodedWidth);
          }
          source = Padded.data();
        }
        const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(source)};
        const int strides[1] = {CodedWidth * 4};
        sws_scale(Scaler, planes, strides, 0, CodedHeight, frame->data, frame->linesize);
        break;
      }
      case VideoFormat::kApng:
        for (int y = 0; y < height; ++y) {
          uint8_t* out = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
          const uint32_t* in = pixels + static_cast<size_t>(y) * width;
          for (int x = 0; x < width; ++x) {
            *out++ = static_cast<uint8_t>(in[x] >> 16);
            *out++ = static_cast<uint8_t>(in[x] >> 8);
            *out++ = static_cast<uint8_t>(in[x]);
          }
        }
        break;
      case VideoFormat::kGif: {
        for (int y = 0; y < height; ++y) {
          uint8_t* out = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
          const uint32_t* in = pixels + static_cast<size_t>(y) * width;
          for (int x = 0; x < width; ++x) out[x] = Palette.IndexOf(in[x]);
        }
        // In PAL8 the second plane is the palette, 256 entries of 0xAARRGGBB. The high byte is set
        // because an alpha of 0 would make the colour transparent.
        auto* palette = reinterpret_cast<uint32_t*>(frame->data[1]);
        for (int i = 0; i < 256; ++i) palette[i] = 0xFF000000u | Palette.Colours[i];
        break;
      }
    }
    frame->pts = pts;
    // Entered before Send, which may drain this very picture's packet before it returns.
    Durations[pts] = end - pts;
    const bool ok = Send(Video, VideoStream, frame);
    av_frame_free(&frame);
    return ok;
  }

  // Whole codec frames of sound from the FIFO; with `last`, the rest too.
  bool EmitSound(bool last) {
    // Without `last`, a remainder shorter than a codec frame stays in the FIFO for the next
    // samples to complete.
    while (av_audio_fifo_size(Fifo) >= AudioFrameSamples ||
           (last && av_audio_fifo_size(Fifo) > 0)) {
      const int available = av_audio_fifo_size(Fifo);
      const int count = std::min(available, AudioFrameSamples);
      const bool small_allowed =
          (Audio->codec->capabilities &
           (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
      AVFrame* frame = av_frame_alloc();
      if (frame == nullptr) return Fail("out of memory");
      // A codec that can't take a short frame gets a full one: with 1,024 to a frame and 300 left,
      // the other 724 stay silence from the fill below. SamplesSent counts those too.
      frame->nb_samples = small_allowed ? count : AudioFrameSamples;
      frame->format = Audio->sample_fmt;
      frame->sample_rate = Audio->sample_rate;
      av_channel_layout_copy(&frame->ch_layout, &Audio->ch_layout);
      int code = av_frame_get_buffer(frame, 0);
      if (code < 0) {
        av_frame_free(&frame);
        return Fail("out of memory", code);
      }
      av_samples_set_silence(frame->data, 0, frame->nb_samples, 1, Audio->sample_fmt);
      av_audio_fifo_read(Fifo, reinterpret_cast<void**>(frame->data), count);
      // The encoder's priming samples go before the first one: in a container that
      // can't begin before 0 (WebM) they would move every stream later, the pictures too.
      frame->pts =
          SamplesSent + (Settings.Format == VideoFormat::kWebm ? Audio->initial_padding : 0);
      SamplesSent += frame->nb_samples;
      const bool ok = Send(Audio, AudioStream, frame);
      av_frame_free(&frame);
      if (!ok) return false;
    }
    return true;
  }

  // Puts one piece into the FIFO in the codec's format and sends what makes whole frames. Null
  // `samples` with a count of 0 draws out the resampler's tail, and Finish asks for that only when
  // there is a resampler.
  bool QueueSound(const int16_t* samples, int count) {
    if (Resampler == nullptr) {
      void* planes[1] = {const_cast<int16_t*>(samples)};
      if (count > 0 && av_audio_fifo_write(Fifo, planes, count) < count) {
        return Fail("out of memory");
      }
      return EmitSound(false);
    }
    // An upper bound that includes what the resampler still holds from earlier pieces. swr_convert
    // returns the number really made, and only those enter the FIFO.
    const int room = swr_get_out_samples(Resampler, count);
    if (room < 0) return Fail("resampling", room);
    Converted.resize(static_cast<size_t>(room) * av_get_bytes_per_sample(Audio->sample_fmt) + 64);
    uint8_t* out[1] = {Converted.data()};
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
    const int made = swr_convert(Resampler, out, room, samples != nullptr ? in : nullptr, count);
    if (made < 0) return Fail("resampling", made);
    void* planes[1] = {Converted.data()};
    if (made > 0 && av_audio_fifo_write(Fifo, planes, made) < made) return Fail("out of memory");
    return EmitSound(false);
  }
};

// A thin layer over State that turns machine frame numbers into times from the first picture.
// Deleting it without Finish closes the file but leaves out the held picture and the trailer.
class FfmpegEncoder final : public VideoEncoder {
 public:
  explicit FfmpegEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
  void AddFrame(int64_t frame, const uint32_t* pixels) override;
  void AddSamples(const int16_t* samples, size_t count) override;
  bool Finish(std::string* error) override;
  bool Failed() const override { return !state_->Error.empty(); }

 private:
  std::unique_ptr<State> state_;
};

// Everything that can fail without the file comes first: the size, the codecs' presence, their
// start. The file at `path` is therefore not overwritten until both encoders run.
VideoEncoder* Open(const char* path, const VideoSettings& settings, const uint32_t (&vga)[16],
                   std::string* error) {
  auto state = std::make_unique<State>();
  state->Settings = settings;
  state->Palette.Fill(vga);
  if (IsAnimation(settings.Format)) state->Settings.Sound = false;
  // A reason already noted in State is more exact than `why`, so it wins; that is why some calls
  // pass an empty one. Returning null also destroys the State and whatever it had opened.
  auto fail = [&](const std::string& why) {
    if (error) *error = state->Error.empty() ? why : state->Error;
    return nullptr;
  };
  if (settings.Width <= 0 || settings.Height <= 0 || settings.Width > 8192 ||
      settings.Height > 8192) {
    return fail("a picture of " + std::to_string(settings.Width) + "x" +
                std::to_string(settings.Height) + " pixels can't be recorded");
  }
  const FormatCodecs codecs = CodecsOf(settings.Format);
  const AVCodec* video = avcodec_find_encoder_by_name(codecs.Video);
  if (video == nullptr) {
    return fail(std::string("the installed FFmpeg libraries have no ") + codecs.Video + " encoder");
  }
  const AVCodec* audio = nullptr;
  if (state->Settings.Sound) {
    audio = avcodec_find_encoder_by_name(codecs.Audio);
    if (audio == nullptr) {
      return fail(std::string("the installed FFmpeg libraries have no ") + codecs.Audio +
                  " encoder");
    }
  }
  // Our line says what went wrong: the libraries' own messages would be more lines.
  av_log_set_level(AV_LOG_QUIET);
  // The name is the muxer's too: an .mp4 is read again to move its index to the front.
  int code = avformat_alloc_output_context2(&state->Output, nullptr, codecs.Muxer, path);
  if (code < 0 || state->Output == nullptr) {
    return fail(std::string("the installed FFmpeg libraries have no ") + codecs.Muxer + " writer");
  }
  if (!state->OpenVideo(video)) return fail("");
  if (audio != nullptr && !state->OpenAudio(audio)) return fail("");
  code = avio_open(&state->Output->pb, path, AVIO_FLAG_WRITE);
  if (code < 0) return fail(AvError(code));
  // The muxer takes its options from here: 0 `plays` or `loop` repeats the animation without end.
  // What it doesn't use stays in the dictionary, which is freed whether or not the header
  // succeeds.
  AVDictionary* options = nullptr;
  if (settings.Format == VideoFormat::kMp4) av_dict_set(&options, "movflags", "+faststart", 0);
  if (settings.Format == VideoFormat::kApng) av_dict_set(&options, "plays", "0", 0);
  if (settings.Format == VideoFormat::kGif) av_dict_set(&options, "loop", "0", 0);
  code = avformat_write_header(state->Output, &options);
  av_dict_free(&options);
  if (code < 0) return fail(AvError(code));
  state->HeaderWritten = true;
  return new FfmpegEncoder(std::move(state));
}

void FfmpegEncoder::AddFrame(int64_t frame, const uint32_t* pixels) {
  State& s = *state_;
  // LastFrame starts at -1, so frame 0 is accepted. A repeated or earlier number is dropped, as
  // the codec needs rising times.
  if (Failed() || frame <= s.LastFrame) return;
  if (s.FirstFrame < 0) s.FirstFrame = frame;
  s.LastFrame = frame;
  const int64_t offset = frame - s.FirstFrame;
  switch (s.Settings.Format) {
    case VideoFormat::kApng:
      s.OfferPicture(pixels, offset);
      break;
    case VideoFormat::kGif:
      // The slots that begin in this frame (one at most; none for some frames). Slots
      // of frames that never came keep the picture before them.
      for (; State::SlotFrame(s.NextSlot) <= offset; ++s.NextSlot) {
        // Slots 0 to 5 begin in frames 0, 1, 2, 4, 5 and 7, so the pictures of frames 3 and 6 are
        // not offered. If frame 4 follows frame 0, slots 1 and 2 are passed over and the new
        // picture starts in slot 3, at pts 6.
        if (State::SlotFrame(s.NextSlot) == offset) s.OfferPicture(pixels, 2 * s.NextSlot);
      }
      break;
    default:
      // After a gap the pts jumps by the frames missed, so the picture before it stays up that
      // long although its own duration is one frame.
      s.EmitPicture(pixels, offset, offset + 1);
      break;
  }
}

void FfmpegEncoder::AddSamples(const int16_t* samples, size_t count) {
  State& s = *state_;
  if (Failed() || s.Audio == nullptr || count == 0) return;
  // In pieces an int counts, for the libraries.
  while (count > 0) {
    // At most 65,536 at a time: 100,000 samples go as 65,536 and then 34,464.
    const int piece = static_cast<int>(std::min<size_t>(count, 1 << 16));
    if (!s.QueueSound(samples, piece)) return;
    samples += piece;
    count -= static_cast<size_t>(piece);
  }
}

bool FfmpegEncoder::Finish(std::string* error) {
  State& s = *state_;
  if (!Failed() && s.HeldPts >= 0) {
    // The last picture lasts to the end of the last frame: for a GIF, to the first slot
    // after it.
    const int64_t end = s.LastFrame + 1 - s.FirstFrame;
    // For 10 frames the first slot at or after the end is 8, so a GIF's picture ends at 16
    // hundredths. The max gives it at least one slot of 2.
    s.EmitPicture(s.Held.data(), s.HeldPts,
                  s.Settings.Format == VideoFormat::kGif
                      ? std::max(2 * State::FirstSlotOf(end), s.HeldPts + 2)
                      : end);
  }
  if (!Failed()) s.Send(s.Video, s.VideoStream, nullptr);
  if (!Failed() && s.Audio != nullptr) {
    // The order matters: the resampler's tail goes into the FIFO, then the FIFO's remainder into
    // the codec, and only then is the codec flushed. A flushed codec accepts no more sound.
    if (s.Resampler != nullptr) s.QueueSound(nullptr, 0);
    if (!Failed()) s.EmitSound(true);
    if (!Failed()) s.Send(s.Audio, s.AudioStream, nullptr);
  }
  if (!Failed()) {
    // Writes out the packets the muxer still holds and completes the file's index. After a failure
    // it is skipped, since the file is not whole anyway.
    const int code = av_write_trailer(s.Output);
    if (code < 0) s.Fail("", code);
  }
  // Done after a failure too, so the file is closed either way. Flushing first brings out write
  // errors, such as a full disk, that had stayed hidden in the buffer. The close leaves pb null,
  // so State's destructor doesn't repeat it.
  if (s.Output->pb != nullptr) {
    avio_flush(s.Output->pb);
    if (s.Output->pb->error < 0) s.Fail("", s.Output->pb->error);
    const int code = avio_closep(&s.Output->pb);
    if (code < 0) s.Fail("", code);
  }
  if (error != nullptr) *error = s.Error;
  return !Failed();
}

}  // namespace

}  // namespace host

// Written without braces, extern "C" also gives this const array external linkage. Inside an
// extern "C" block it would be internal and the symbol could not be found by name.
extern "C" VURIDUZ_RECORD_EXPORT const char VuriduzRecordVersion[] = VURIDUZ_VERSION;

extern "C" VURIDUZ_RECORD_EXPORT host::VideoEncoder* VuriduzOpenVideoEncoder(
    const host::EncoderRequest* request) {
  // Size is the first field, so it can be read before the rest of the layout is relied on. On a
  // mismatch *Error stays untouched, because the Error pointer might lie elsewhere in the caller's
  // struct.
  if (request == nullptr || request->Size != sizeof(host::EncoderRequest)) return nullptr;
  return host::Open(request->Path, request->Settings, request->VgaColours, request->Error);
}
