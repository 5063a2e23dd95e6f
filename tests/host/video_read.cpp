/*
 * Decodes a recording into memory and measures how close its pictures and sound come to a
 * reference. ReadVideo opens the container, sets up a decoder for the best video and audio stream,
 * then feeds packets to whichever decoder owns them; finished frames become RGB pictures or mono
 * float samples in one DecodedVideo. One packet, frame, scaler and resampler are shared through
 * the whole read. Psnr compares two pictures, and EnvelopeCorrelation reduces two sounds to
 * loudness per window before correlating them, so their sample rates may differ.
 */
#include "tests/host/video_read.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <limits>

namespace host::testing {

namespace {

// Owns one codec context, freed on scope exit. Stream stays -1 until the codec has opened; no
// packet has that index, so an absent stream matches nothing.
struct Decoder {
  AVCodecContext* Context = nullptr;
  int Stream = -1;
  ~Decoder() { avcodec_free_context(&Context); }
};

bool OpenDecoder(AVFormatContext* input, AVMediaType type, Decoder& decoder, std::string& name) {
  const int index = av_find_best_stream(input, type, -1, -1, nullptr, 0);
  // Absence is a success: Context stays null and the name empty, which callers must check before
  // using the decoder.
  if (index < 0) return true;  // none of that kind
  AVStream* stream = input->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) return false;
  decoder.Context = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder.Context, stream->codecpar);
  decoder.Context->pkt_timebase = stream->time_base;
  if (avcodec_open2(decoder.Context, codec, nullptr) < 0) return false;
  decoder.Stream = index;
  name = avcodec_get_name(stream->codecpar->codec_id);
  return true;
}

}  // namespace

DecodedVideo ReadVideo(const std::filesystem::path& file) {
  DecodedVideo out;
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, file.c_str(), nullptr, nullptr) < 0) {
    out.Error = "cannot open";
    return out;
  }
  Decoder video, audio;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // Takes frames until the decoder wants more input, has ended or fails. It runs after each
  // accepted packet, because a decoder with frames still waiting can refuse the next one.
  auto take_frames = [&](Decoder& d) {
    while (avcodec_receive_frame(d.Context, frame) >= 0) {
      const AVStream* stream = input->streams[d.Stream];
      if (&d == &video) {
        DecodedPicture picture;
        // Timestamps count in the stream's time base: 14 at 1/1000 is 0.014 s.
        picture.Start =
            static_cast<double>(frame->best_effort_timestamp) * av_q2d(stream->time_base);
        picture.Pixels.resize(static_cast<size_t>(frame->width) * frame->height);
        // Source and target sizes are equal, so only the pixel format changes. The cached context
        // is reused until a frame's size or format differs, then rebuilt.
        scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                      static_cast<AVPixelFormat>(frame->format), frame->width,
                                      frame->height, AV_PIX_FMT_0RGB32,
                                      SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(picture.Pixels.data())};
        const int strides[1] = {frame->width * 4};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        // The format leaves the top byte undefined; clearing it lets pictures be compared with ==.
        for (uint32_t& p : picture.Pixels) p &= 0xFFFFFF;
        out.Pictures.push_back(std::move(picture));
      } else {
        // Built from the first audio frame, whose layout and format are known only once decoded.
        // Input and output rates are the same, so samples are mixed and converted but not
        // resampled.
        if (resampler == nullptr) {
          AVChannelLayout mono;
          av_channel_layout_default(&mono, 1);
          swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_FLT, frame->sample_rate,
                              &frame->ch_layout, static_cast<AVSampleFormat>(frame->format),
                              frame->sample_rate, 0, nullptr);
          swr_init(resampler);
        }
        std::vector<float> samples(static_cast<size_t>(frame->nb_samples) + 256);
        uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(samples.data())};
        const int made =
            swr_convert(resampler, planes, static_cast<int>(samples.size()),
                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (made > 0) out.Sound.insert(out.Sound.end(), samples.begin(), samples.begin() + made);
      }
    }
  };
  // The order matters: probing the streams fills in the codec parameters OpenDecoder reads. A
  // failure here still reaches the frees below.
  if (avformat_find_stream_info(input, nullptr) < 0 ||
      !OpenDecoder(input, AVMEDIA_TYPE_VIDEO, video, out.VideoCodec) ||
      !OpenDecoder(input, AVMEDIA_TYPE_AUDIO, audio, out.AudioCodec)) {
    out.Error = "cannot decode";
  } else {
    out.Container = input->iformat->name;
    if (video.Context != nullptr) {
      const AVStream* stream = input->streams[video.Stream];
      out.FrameRateNum = stream->avg_frame_rate.num;
      out.FrameRateDen = stream->avg_frame_rate.den;
      out.FrameRate = av_q2d(stream->avg_frame_rate);
      out.Width = video.Context->width;
      out.Height = video.Context->height;
    }
    if (audio.Context != nullptr) out.SampleRate = audio.Context->sample_rate;
    while (av_read_frame(input, packet) >= 0) {
      Decoder* d = packet->stream_index == video.Stream   ? &video
                   : packet->stream_index == audio.Stream ? &audio
                                                          : nullptr;
      if (d != nullptr && avcodec_send_packet(d->Context, packet) >= 0) take_frames(*d);
      av_packet_unref(packet);
    }
    for (Decoder* d : {&video, &audio}) {
      if (d->Context == nullptr) continue;
      // A null packet starts draining, which releases frames the decoder held back for reordering
      // or delay; without it the last ones would be lost.
      avcodec_send_packet(d->Context, nullptr);
      take_frames(*d);
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  sws_freeContext(scaler);
  swr_free(&resampler);
  avformat_close_input(&input);
  return out;
}

double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  // Pictures of different sizes, or empty ones, score 0, the same as a very poor match.
  if (a.size() != b.size() || a.empty()) return 0;
  double squares = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      // Converting to double first keeps a negative difference from wrapping as unsigned.
      const double d = static_cast<double>(a[i] >> shift & 0xFF) - (b[i] >> shift & 0xFF);
      squares += d * d;
    }
  }
  if (squares == 0) return std::numeric_limits<double>::infinity();
  // The mean is per channel, not per pixel. Single pixels differing by 1 in one channel give 1/3,
  // about 52.9 dB.
  const double mean = squares / (3.0 * static_cast<double>(a.size()));
  return 10 * std::log10(255.0 * 255.0 / mean);
}

namespace {

// Gives the root mean square of each 10 ms window.
std::vector<double> Envelope(const std::vector<float>& sound, int rate, size_t windows) {
  std::vector<double> envelope;
  for (size_t w = 0; w < windows; ++w) {
    // Bounds come from the window number, not a fixed length, so rounding doesn't add up: at 49716
    // Hz window 0 has 497 samples and window 6, from 2982 to 3480, has 498.
    const size_t first = w * static_cast<size_t>(rate) / 100;
    const size_t end = std::min(sound.size(), (w + 1) * static_cast<size_t>(rate) / 100);
    double sum = 0;
    for (size_t i = first; i < end; ++i) sum += static_cast<double>(sound[i]) * sound[i];
    envelope.push_back(end > first ? std::sqrt(sum / static_cast<double>(end - first)) : 0);
  }
  return envelope;
}

}  // namespace

double EnvelopeCorrelation(const std::vector<float>& a, int a_rate, const std::vector<float>& b,
                           int b_rate) {
  if (a_rate <= 0 || b_rate <= 0) return 0;
  // Counts whole windows in the shorter sound, so a longer tail is ignored: 38400 samples at 48000
  // Hz make 80.
  const size_t windows = std::min(a.size() * 100 / static_cast<size_t>(a_rate),
                                  b.size() * 100 / static_cast<size_t>(b_rate));
  if (windows < 2) return 0;
  const std::vector<double> x = Envelope(a, a_rate, windows), y = Envelope(b, b_rate, windows);
  double mx = 0, my = 0;
  for (size_t i = 0; i < windows; ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= static_cast<double>(windows);
  my /= static_cast<double>(windows);
  double sxy = 0, sxx = 0, syy = 0;
  for (size_t i = 0; i < windows; ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  // Subtracting the means and dividing by both spreads cancels a constant gain. A flat envelope,
  // such as silence, has no spread and gives 0 instead of a division by zero.
  return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0;
}

}  // namespace host::testing
