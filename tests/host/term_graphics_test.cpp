// The terminal's pixel protocols: what is encoded decodes back to the same picture, and the
// terminal's replies come out of the input stream whatever is mixed with them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pc/vga_display.h"
#include "term/graphics/base64.h"
#include "term/graphics/indexed_image.h"
#include "term/graphics/iterm_image.h"
#include "term/graphics/kitty_graphics.h"
#include "term/graphics/sixel.h"
#include "term/graphics/terminal_replies.h"

namespace host::graphics {
namespace {

// Draws test pictures from patterned text memory, runs them through the encoders for kitty, sixel
// and iTerm2, and decodes the output with small stand-alone readers to compare it pixel by pixel
// with the source. Render and Indexed turn memory into a palette picture; ParseKitty with
// KittyPixels, ApplySixel with Compare, and Base64Decode with DecodePng undo the encodings. Most
// decoders report the first problem as text and success as an empty string, so tests compare
// against "". The last part feeds reply bytes to TerminalReplyReader whole, split and broken, and
// checks both the parsed values and the keys that pass through.
constexpr int kW = pc::kDisplayWidth, kH = pc::kDisplayHeight;

// Text memory with every colour pair and many glyphs, no blinking.
std::vector<uint8_t> PatternMemory() {
  // 64 KB hold 32768 cells of two bytes, character first and attribute second. That is far more
  // than one screen, so a shifted start address still shows pattern rather than blanks.
  std::vector<uint8_t> memory(0x10000);
  for (size_t cell = 0; cell < memory.size() / 2; ++cell) {
    // The cell / 80 term adds one per text row, so the character sequence also depends on the row.
    // Cell 81 gets 81 * 7 + 1 = 568, which the cast cuts to 56.
    memory[2 * cell] = static_cast<uint8_t>(cell * 7 + cell / 80);
    // The mask clears bit 7, the blink bit, so a picture does not depend on the blink phase. Cell
    // 81 gives 1053 + 5 = 1058, and & 0x7F leaves 0x22.
    memory[2 * cell + 1] = static_cast<uint8_t>((cell * 13 + cell / 80 * 5) & 0x7F);
  }
  return memory;
}

// Tests vary start and row_scan to get shifted pictures of the same memory. Row starts are passed
// as multiples of 80, the cells in one text row; row_scan moves the picture by single scan lines.
std::vector<uint32_t> Render(const std::vector<uint8_t>& memory, uint16_t start = 0,
                             uint8_t row_scan = 0) {
  pc::DisplayState s;
  // The state holds a bare pointer into the caller's vector, so the memory has to outlive the
  // RenderFrame call below; the returned pixels are a separate buffer.
  s.Memory = memory.data();
  s.StartAddress = start;
  s.PresetRowScan = row_scan;
  s.CursorStart = 0x20;  // cursor off
  std::vector<uint32_t> pixels(kW * kH);
  pc::RenderFrame(s, pixels.data());
  return pixels;
}

// With the default size this is a 1:1 conversion from RGB to palette indices. Any other size also
// goes through the scaler, so encoder tests on such pictures depend on ScaleFrame being right.
IndexedImage Indexed(const std::vector<uint32_t>& pixels, ImageSize size = {kW, kH}) {
  IndexedImage image;
  ScaleFrame(pixels.data(), kW, kH, DefaultPalette(), size, image);
  return image;
}

// ---------------------------------------------------------------------------------------
// The scaler

TEST(TermGraphicsScale, FitPicture) {
  // Enlarging goes by whole factors: 2200x1199 would allow 3 across but only 2 down, so 1440x800
  // results. Below 720 wide the base becomes 640x400, and only then does the picture shrink
  // freely: a 600 wide box gives 600 * 400 / 640 = 375 rows. With the width sufficient, 300 rows
  // give 300 * 720 / 400 = 540 columns. Empty or negative sizes yield 0x0, while a 1x1 box still
  // gets one pixel.
  const struct {
    int width, height, box_width, box_height;
    ImageSize want;
  } cases[] = {
      {720, 400, 720, 400, {720, 400}},
      {720, 400, 1500, 1000, {1440, 800}},
      {720, 400, 2200, 1199, {1440, 800}},  // the height decides
      {720, 400, 2160, 1200, {2160, 1200}},
      {720, 400, 719, 400, {640, 400}},  // the ninth column goes first
      {720, 400, 640, 400, {640, 400}},
      {720, 400, 600, 500, {600, 375}},  // then the 8-dot picture keeps its shape
      {720, 400, 720, 300, {540, 300}},  // width fits: only the aspect ratio counts
      {640, 400, 639, 400, {639, 399}},
      {720, 400, 1, 1, {1, 1}},
      {720, 400, 0, 400, {0, 0}},
      {720, 400, -5, -5, {0, 0}},
      {0, 400, 100, 100, {0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FitPicture(c.width, c.height, c.box_width, c.box_height), c.want)
        << c.width << "x" << c.height << " in " << c.box_width << "x" << c.box_height;
}

TEST(TermGraphicsScale, NearestNeighbourInThePalette) {
  // Starting three rows down and five scan lines into a row means the frame begins and ends in the
  // middle of characters, so scaling is not tested on cell-aligned edges alone.
  const std::vector<uint32_t> frame = Render(PatternMemory(), 80 * 3, 5);
  const Palette palette = DefaultPalette();
  const struct {
    ImageSize size;
  } cases[] = {{{720, 400}}, {{1440, 800}}, {{2160, 1200}}, {{640, 400}}, {{333, 97}}};
  for (const auto& c : cases) {
    const IndexedImage image = Indexed(frame, c.size);
    ASSERT_EQ(image.Width, c.size.Width);
    ASSERT_EQ(image.Height, c.size.Height);
    ASSERT_EQ(image.Pixels.size(), size_t(c.size.Width) * c.size.Height);
    int wrong = 0;
    for (int y = 0; y < image.Height; ++y)
      for (int x = 0; x < image.Width; ++x) {
        // The source pixel is the rounded-down proportion. For a width of 333 the last column, x =
        // 332, reads 332 * 720 / 333 = 717, so the right edge stays inside the frame.
        const int sx = x * kW / image.Width, sy = y * kH / image.Height;
        // Mismatches are counted instead of asserted one by one; a broken scaler then gives a
        // single failure with a number instead of up to 2.6 million messages.
        wrong += palette[image.At(x, y)] != frame[sy * kW + sx];
      }
    EXPECT_EQ(wrong, 0) << c.size.Width << "x" << c.size.Height;
  }
  // 720 -> 640 drops exactly the ninth column of every cell.
  const IndexedImage narrow = Indexed(frame, {640, 400});
  // Here the source column is written in terms of cells: x = 7 reads column 7 and x = 8 reads
  // column 9, skipping 8. It agrees with the general formula, as 8 * 720 / 640 is 9, but pins the
  // dropped column directly.
  int wrong = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < 640; ++x)
      wrong += palette[narrow.At(x, y)] != frame[y * kW + x / 8 * 9 + x % 8];
  EXPECT_EQ(wrong, 0);
}

TEST(TermGraphicsScale, ColoursOutsideThePaletteTakeTheNearest) {
  // Near misses, exact entries and a set top byte. 0xFE0000 is 84 away from 0xAA0000 in one
  // channel but 85 away from 0xFF5555 in two, hence index 4 and not 12. 0xFF000000 must come out
  // as black, so the top byte takes no part in the match.
  const uint32_t pixels[] = {0xFE0000, 0x000001, 0xFFFFFF, 0xAA5500, 0x56FF57, 0xFF000000};
  IndexedImage image;
  ScaleFrame(pixels, 6, 1, DefaultPalette(), {6, 1}, image);
  EXPECT_EQ(image.Pixels, (std::vector<uint8_t>{4, 0, 15, 6, 10, 0}));
}

// ---------------------------------------------------------------------------------------
// Decoders of what the encoders write

std::vector<uint8_t> Base64Decode(std::string_view text, std::string& error) {
  // The error string is set on a problem but never cleared here, so callers pass in an empty one.
  // Bytes decoded before the problem are still returned.
  std::vector<uint8_t> out;
  // A wrong length is recorded without stopping: the text is still decoded, and the caller sees
  // the fault through the error string.
  if (text.size() % 4 != 0) error = "base64 length " + std::to_string(text.size());
  uint32_t bits = 0;
  int count = 0;
  for (char ch : text) {
    int v;
    if (ch >= 'A' && ch <= 'Z')
      v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z')
      v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9')
      v = ch - '0' + 52;
    else if (ch == '+')
      v = 62;
    else if (ch == '/')
      v = 63;
    else if (ch == '=')
      break;
    else {
      error = "bad base64 byte";
      return out;
    }
    // Each character adds six bits at the low end. Four characters make 24 bits, which are split
    // into three bytes, highest first, before the accumulator starts again.
    bits = bits << 6 | v;
    if (++count == 4) {
      out.push_back(static_cast<uint8_t>(bits >> 16));
      out.push_back(static_cast<uint8_t>(bits >> 8));
      out.push_back(static_cast<uint8_t>(bits));
      bits = 0, count = 0;
    }
  }
  // Two characters left over carry 12 bits: one byte and four padding bits. "Zg" is 25 * 64 + 32 =
  // 1632, and 1632 >> 4 is 102, the letter f.
  if (count == 2) out.push_back(static_cast<uint8_t>(bits >> 4));
  if (count == 3) {
    // Three characters carry 18 bits, two bytes and two padding bits. "Zm8" gives 104892: shifted
    // by 10 that is 102 for f, and the low byte after shifting by 2 is 111 for o.
    out.push_back(static_cast<uint8_t>(bits >> 10));
    out.push_back(static_cast<uint8_t>(bits >> 2));
  }
  return out;
}

TEST(TermGraphicsBase64, RfcVectors) {
  // The last vector reaches both the top of the alphabet and a zero byte. Its explicit length of 3
  // matters, since a string built from the bare literal would end at the NUL.
  const struct {
    std::string plain, encoded;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const auto& c : cases) {
    // The output starts out non-empty to prove that AppendBase64 adds to the string and leaves
    // what stands before it alone.
    std::string out = "x";
    AppendBase64(reinterpret_cast<const uint8_t*>(c.plain.data()), c.plain.size(), out);
    EXPECT_EQ(out, "x" + c.encoded);
    std::string error;
    EXPECT_EQ(Base64Decode(c.encoded, error), std::vector<uint8_t>(c.plain.begin(), c.plain.end()));
  }
}

// The RGB of a PNG file, via libpng's reader.
bool DecodePng(const std::string& png, int& width, int& height, std::vector<uint8_t>& rgb) {
  png_image image{};
  // libpng's simplified reader refuses an image structure whose version is not set, so this must
  // come before the read begins.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  // Asking for RGB makes libpng convert whatever the file stores, such as palette indices. It must
  // be set before PNG_IMAGE_SIZE, which computes the buffer size from the format.
  image.format = PNG_FORMAT_RGB;
  width = image.width, height = image.height;
  rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, which matches the layout ExpectedRgb builds.
  const bool ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
  png_image_free(&image);
  return ok;
}

// Builds the reference bytes in the order red, green, blue from palette entries laid out as
// 0xRRGGBB. With bytes == 4 an opaque alpha of 255 follows; any other value gives three bytes per
// pixel.
std::vector<uint8_t> ExpectedRgb(const IndexedImage& image, int bytes) {
  const Palette palette = DefaultPalette();
  std::vector<uint8_t> rgb;
  for (uint8_t i : image.Pixels) {
    rgb.push_back(static_cast<uint8_t>(palette[i] >> 16));
    rgb.push_back(static_cast<uint8_t>(palette[i] >> 8));
    rgb.push_back(static_cast<uint8_t>(palette[i]));
    if (bytes == 4) rgb.push_back(255);
  }
  return rgb;
}

// One kitty transmission as a terminal would take it in.
struct KittyTransmission {
  // Cursor position from the move before the image, 1-based as in the escape sequence. 0 means
  // that nothing was parsed yet.
  int Row = 0, Column = 0;
  std::map<std::string, std::string> Keys;  // of the first command
  std::map<std::string, std::string> Put;   // of a following a=p command
  std::string Payload;                      // base64, the chunks joined
  // Counts the commands that carried picture data; a following a=p command is not among them.
  // ParseKitty also uses 0 here to recognise the first command, so it needs a fresh object for
  // each stream.
  int Chunks = 0;
};

// Splits "a=p,i=77" into a map. A key without '=' gets an empty value, a repeated key keeps its
// last value, and empty input gives an empty map.
std::map<std::string, std::string> ParseKeys(std::string_view keys) {
  std::map<std::string, std::string> out;
  for (size_t k = 0; k < keys.size();) {
    // The last pair has no comma after it, so the end of the text takes its place; k then becomes
    // size + 1 and the loop ends.
    size_t comma = keys.find(',', k);
    if (comma == std::string_view::npos) comma = keys.size();
    const std::string_view pair = keys.substr(k, comma - k);
    const size_t eq = pair.find('=');
    out[std::string(pair.substr(0, eq))] =
        eq == std::string_view::npos ? "" : std::string(pair.substr(eq + 1));
    k = comma + 1;
  }
  return out;
}

// Walks the stream as a small state machine: a cursor move, then chunks until one lacks m=1, then
// at most one a=p command. It returns "" on success or a description of the first rule broken, and
// fills t on the way, so t may be partly filled after an error.
std::string ParseKitty(const std::string& stream, KittyTransmission& t) {
  int row = 0, column = 0;
  if (std::sscanf(stream.c_str(), "\x1b[%d;%dH", &row, &column) != 2) return "no cursor move";
  t.Row = row, t.Column = column;
  size_t i = stream.find('H') + 1;
  // Starting as true means a first chunk is still owed: a stream with just a cursor move ends in
  // the error after the loop.
  bool more = true;
  while (i < stream.size()) {
    if (stream.compare(i, 3, "\x1b_G") != 0) return "not an APC G at " + std::to_string(i);
    const size_t end = stream.find("\x1b\\", i);
    if (end == std::string::npos) return "no ST";
    const std::string_view body(stream.data() + i + 3, end - i - 3);
    // Without a semicolon the position is npos, and the substr below then takes the whole body as
    // keys, with an empty payload. The a=p command is such a case.
    const size_t semicolon = body.find(';');
    const auto keys = ParseKeys(body.substr(0, semicolon));
    const std::string_view payload =
        semicolon == std::string_view::npos ? std::string_view() : body.substr(semicolon + 1);
    if (payload.size() > kKittyChunkSize) return "chunk of " + std::to_string(payload.size());
    if (t.Chunks == 0) {
      t.Keys = keys;
    } else if (!more) {
      // Once the last chunk is through, just a put command may follow, and just one: a filled
      // t.Put rejects a second.
      if (!t.Put.empty() || keys.count("a") == 0 || keys.at("a") != "p")
        return "after the last chunk";
      t.Put = keys;
      // This branch advances by itself and skips the update of more at the bottom, so the put
      // command neither reopens the chunk sequence nor adds to the payload.
      i = end + 2;
      continue;
    } else {
      // The first command fixes format, size and ids for the whole transmission; continuation
      // chunks may repeat nothing but m and q.
      for (const auto& [k, v] : keys)
        if (k != "m" && k != "q") return "key " + k + " on a later chunk";
    }
    if (more) {
      // Base64 works in groups of four, so a chunk with others behind it must end on a group
      // boundary. The last chunk is exempt here, and Base64Decode checks the joined length.
      if (payload.size() % 4 != 0 && keys.count("m") && keys.at("m") == "1")
        return "chunk not a multiple of 4";
      t.Payload += payload;
      ++t.Chunks;
    }
    // A missing m counts as m=0, so a picture that fits into one command needs no m key.
    more = keys.count("m") && keys.at("m") == "1";
    i = end + 2;
  }
  if (more) return "m=1 on the last chunk";
  return "";
}

// The pixels of a direct transmission (f=24/32, o=z or not, or f=100), as RGB or RGBA.
std::string KittyPixels(const KittyTransmission& t, std::vector<uint8_t>& pixels) {
  std::string error;
  std::vector<uint8_t> data = Base64Decode(t.Payload, error);
  if (!error.empty()) return error;
  // at() throws when a key is missing, which gtest reports as a failed test, so absent sizes
  // cannot slip through as zero.
  const int width = std::stoi(t.Keys.at("s")), height = std::stoi(t.Keys.at("v"));
  const std::string format = t.Keys.at("f");
  if (format == "100") {
    int w = 0, h = 0;
    if (!DecodePng(std::string(data.begin(), data.end()), w, h, pixels)) return "bad PNG";
    // A PNG carries its own size, and it has to agree with the s and v keys. DecodePng returns
    // RGB, so callers compare this format at three bytes per pixel.
    if (w != width || h != height) return "PNG size";
    return "";
  }
  const size_t size = size_t(width) * height * (format == "32" ? 4 : 3);
  if (t.Keys.count("o")) {
    if (t.Keys.at("o") != "z") return "o=" + t.Keys.at("o");
    pixels.resize(size);
    // uncompress reads this as the room available and overwrites it with the bytes produced. Too
    // much data makes the call itself fail; too little shows up in the comparison after it.
    uLongf out_size = size;
    if (uncompress(pixels.data(), &out_size, data.data(), data.size()) != Z_OK) return "inflate";
    if (out_size != size) return "inflated size";
  } else {
    pixels = data;
  }
  // For uncompressed data this is the one size check; for compressed data the buffer was already
  // made this large.
  if (pixels.size() != size) return "size " + std::to_string(pixels.size());
  return "";
}

// ---------------------------------------------------------------------------------------
// kitty

TEST(TermGraphicsKitty, FramesDecodeToThePicture) {
  const IndexedImage picture = Indexed(Render(PatternMemory(), 80, 9));
  const IndexedImage doubled = Indexed(Render(PatternMemory(), 80, 9), {1440, 800});
  // One pixel is three raw RGB bytes, fewer than the header and checksum of a zlib stream, so the
  // encoder is expected to send it raw even though compression is on.
  IndexedImage tiny;
  tiny.Width = 1, tiny.Height = 1, tiny.Pixels = {6};
  const struct {
    const char* name;
    const IndexedImage* image;
    KittyOptions options;
    std::string format;
    bool compressed;
  } cases[] = {
      {"png", &picture, {}, "100", false},
      {"png x2", &doubled, {}, "100", false},
      {"rgb zlib", &picture, {.Format = KittyFormat::Rgb}, "24", true},
      {"rgb zlib x2", &doubled, {.Format = KittyFormat::Rgb}, "24", true},
      {"rgba zlib", &picture, {.Format = KittyFormat::Rgba}, "32", true},
      {"rgb raw", &picture, {.Format = KittyFormat::Rgb, .CompressionLevel = 0}, "24", false},
      {"rgba raw", &picture, {.Format = KittyFormat::Rgba, .CompressionLevel = 0}, "32", false},
      {"t then p", &picture, {.Format = KittyFormat::Rgb, .SeparatePut = true}, "24", true},
      {"one pixel: raw is smaller", &tiny, {.Format = KittyFormat::Rgb}, "24", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh encoder per case keeps a failure in one format from depending on the frames sent
    // before it.
    KittyEncoder encoder;
    std::string out;
    const KittyPlacement placement{.ImageId = 77, .PlacementId = 3, .Row = 2, .Column = 5};
    encoder.AppendFrame(*c.image, DefaultPalette(), placement, c.options, out);
    KittyTransmission t;
    ASSERT_EQ(ParseKitty(out, t), "");
    EXPECT_EQ(t.Row, 2);
    EXPECT_EQ(t.Column, 5);
    EXPECT_EQ(t.Keys["f"], c.format);
    EXPECT_EQ(t.Keys["i"], "77");
    // q=2 tells the terminal to send neither success nor error replies; otherwise answers to
    // frames would arrive among the user's keys.
    EXPECT_EQ(t.Keys["q"], "2");
    EXPECT_EQ(t.Keys["s"], std::to_string(c.image->Width));
    EXPECT_EQ(t.Keys["v"], std::to_string(c.image->Height));
    // The o key must be present exactly when the data is compressed: a terminal that sees it would
    // try to inflate raw pixels.
    EXPECT_EQ(t.Keys.count("o") == 1, c.compressed);
    if (c.options.SeparatePut) {
      EXPECT_EQ(t.Keys["a"], "t");
      // With a separate put, the placement id and C=1, which keeps the cursor where it is, move
      // from the transmission to the a=p command. Comparing whole maps also rejects extra keys.
      EXPECT_EQ(t.Put, (std::map<std::string, std::string>{
                           {"a", "p"}, {"i", "77"}, {"p", "3"}, {"C", "1"}, {"q", "2"}}));
    } else {
      EXPECT_EQ(t.Keys["a"], "T");
      EXPECT_EQ(t.Keys["p"], "3");
      EXPECT_EQ(t.Keys["C"], "1");
      EXPECT_TRUE(t.Put.empty());
    }
    // Division rounded up: a payload one byte over the chunk size must take two chunks. It holds
    // only if the chunks before the last are full, so needless splitting fails too.
    EXPECT_EQ(t.Chunks, int((t.Payload.size() + kKittyChunkSize - 1) / kKittyChunkSize));
    std::vector<uint8_t> pixels;
    ASSERT_EQ(KittyPixels(t, pixels), "");
    EXPECT_TRUE(pixels == ExpectedRgb(*c.image, c.format == "32" ? 4 : 3));
  }
}

TEST(TermGraphicsKitty, EmptyImageSendsNothing) {
  KittyEncoder encoder;
  std::string out;
  // Even the cursor move must be left out, so an empty picture has no effect on the terminal.
  encoder.AppendFrame(IndexedImage{}, DefaultPalette(), {}, {}, out);
  EXPECT_EQ(out, "");
}

TEST(TermGraphicsKitty, QueryAndDelete) {
  // AAAA is base64 for three zero bytes, exactly one pixel in f=24, which matches s=1,v=1. There
  // is no q key, since the answer is the point of the query.
  EXPECT_EQ(KittyQuery(31), "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\");
  const uint32_t ids[] = {1, 4000000000u};
  EXPECT_EQ(KittyDelete(ids), "\x1b_Ga=d,d=I,i=1,q=2\x1b\\\x1b_Ga=d,d=I,i=4000000000,q=2\x1b\\");
}

bool ShmExists(const std::string& name) {
  // Opens without O_CREAT, so asking cannot create the object. Any failure to open counts as
  // absent.
  const int fd = shm_open(name.c_str(), O_RDONLY, 0);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

TEST(TermGraphicsKitty, SharedMemoryFramesAndTheirCleanUp) {
  const IndexedImage picture = Indexed(Render(PatternMemory()));
  // The process id keeps test processes running at the same time from meeting in the system-wide
  // namespace of shared memory.
  const std::string prefix = "/vuriduz-test-" + std::to_string(getpid());
  // Declared outside the inner block because the names are needed after the destructor of shm has
  // run.
  std::vector<std::string> names;
  {
    KittySharedMemory shm(prefix);
    for (int frame = 0; frame < 6; ++frame) {
      std::string out, error;
      ASSERT_TRUE(shm.AppendFrame(picture, DefaultPalette(), {.ImageId = 9, .PlacementId = 9},
                                  frame % 2 ? KittyFormat::Rgba : KittyFormat::Rgb, out, error))
          << error;
      KittyTransmission t;
      ASSERT_EQ(ParseKitty(out, t), "");
      EXPECT_EQ(t.Keys["t"], "s");
      EXPECT_EQ(t.Keys["a"], "T");
      std::string b64_error;
      const std::vector<uint8_t> name_bytes = Base64Decode(t.Payload, b64_error);
      const std::string name(name_bytes.begin(), name_bytes.end());
      // The payload is the object's name in base64, not pixels. It must be the newest entry of the
      // list that shm keeps for its clean-up.
      ASSERT_EQ(name, shm.Outstanding().back());
      names.push_back(name);
      // Read it as the terminal would.
      const size_t size = std::stoul(t.Keys["S"]);
      const int bytes = frame % 2 ? 4 : 3;
      // S is the size in bytes: 720 * 400 pixels make 864000 bytes as RGB and 1152000 as RGBA.
      ASSERT_EQ(size, picture.Pixels.size() * bytes);
      const int fd = shm_open(name.c_str(), O_RDONLY, 0);
      ASSERT_GE(fd, 0) << std::strerror(errno);
      void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
      ASSERT_NE(map, MAP_FAILED);
      const uint8_t* p = static_cast<const uint8_t*>(map);
      EXPECT_TRUE(std::vector<uint8_t>(p, p + size) == ExpectedRgb(picture, bytes));
      munmap(map, size);
      close(fd);
      // A kitty terminal unlinks the object after reading it. Doing so once here checks that later
      // frames and the clean-up cope with a name that is already gone.
      if (frame == 0) shm_unlink(name.c_str());  // this one the terminal took
    }
    // Never more than kMaxOutstanding left behind by a terminal that takes nothing.
    EXPECT_EQ(shm.Outstanding().size(), KittySharedMemory::kMaxOutstanding);
    // The oldest go first: after six frames number 1 is unlinked, while 2 and the newest, 5, are
    // still there for a slow terminal.
    EXPECT_FALSE(ShmExists(names[1]));
    EXPECT_TRUE(ShmExists(names[2]));
    EXPECT_TRUE(ShmExists(names[5]));
    // The query whether the terminal can read them: a pixel of its own, gone with the rest.
    std::string out, error;
    ASSERT_TRUE(shm.AppendQuery(44, out, error)) << error;
    KittyTransmission t;
    ASSERT_EQ(ParseKitty("\x1b[1;1H" + out, t), "");  // a query moves no cursor
    EXPECT_EQ(t.Keys.count("q"), 0u);                 // it wants its answer
    EXPECT_EQ(t.Keys["a"], "q");
    EXPECT_EQ(t.Keys["t"], "s");
    EXPECT_EQ(t.Keys["i"], "44");
    // One pixel of three bytes is enough to learn whether the terminal can open the object at all.
    EXPECT_EQ(t.Keys["S"], "3");
    std::string b64_error;
    const std::vector<uint8_t> name_bytes = Base64Decode(t.Payload, b64_error);
    names.emplace_back(name_bytes.begin(), name_bytes.end());
    EXPECT_EQ(names.back(), shm.Outstanding().back());
    EXPECT_TRUE(ShmExists(names.back()));
  }
  // Leaving the block destroyed shm, which must unlink what was still outstanding, the query's
  // object included. A leftover would outlive the process.
  for (const std::string& name : names) EXPECT_FALSE(ShmExists(name)) << name;
}

// ---------------------------------------------------------------------------------------
// sixel

// A terminal's screen for sixel: palette indices, -1 where nothing was drawn.
struct Screen {
  // All four are in pixels. The cell size turns the 1-based row and column of a cursor move into a
  // pixel position, as a terminal's font does.
  int Width = 0, Height = 0, CellWidth = 0, CellHeight = 0;
  std::vector<int> Pixels;
  Screen(int width, int height, int cell_width, int cell_height)
      : Width(width),
        Height(height),
        CellWidth(cell_width),
        CellHeight(cell_height),
        Pixels(size_t(width) * height, -1) {}
};

// Advances i past the digits and leaves it on the first other character. Without any digit it
// returns 0 and i stays put, which is how an empty parameter reads as 0.
int ReadNumber(const std::string& s, size_t& i) {
  int v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
  return v;
}

// Reads a list such as "9;1q" into {9, 1} and stops at the q. The result has at least one element,
// so "#" without digits reads as register 0.
std::vector<int> ReadNumbers(const std::string& s, size_t& i) {
  std::vector<int> v{ReadNumber(s, i)};
  while (i < s.size() && s[i] == ';') v.push_back(ReadNumber(s, ++i));
  return v;
}

// Draws a stream of cursor moves and sixel images as a terminal does; the images' pixels
// must stay inside their raster size and the screen. Returns what went wrong, or "".
std::string ApplySixel(const std::string& s, Screen& screen, int* images = nullptr) {
  const Palette palette = DefaultPalette();
  // A stream that starts with an image and no cursor move draws at the top left.
  int row = 1, column = 1;
  size_t i = 0;
  while (i < s.size()) {
    if (s.compare(i, 2, "\x1b[") == 0) {
      i += 2;
      const std::vector<int> p = ReadNumbers(s, i);
      if (i >= s.size() || s[i] != 'H' || p.size() != 2) return "bad cursor move";
      row = p[0], column = p[1], ++i;
      continue;
    }
    if (s.compare(i, 2, "\x1bP") != 0) return "stray byte at " + std::to_string(i);
    i += 2;
    const std::vector<int> p = ReadNumbers(s, i);
    if (i >= s.size() || s[i++] != 'q') return "no q";
    // P2 = 1 makes zero bits leave the screen as it is. The encoder depends on this twice: several
    // colours are laid over one band, and an update must not erase its surroundings.
    if (p.size() < 2 || p[1] != 1) return "P2 is not 1";
    if (images) ++*images;
    // Rows and columns count from 1: row 3, column 2 with 10x21 cells puts the origin at x = 10, y
    // = 42.
    const int ox = (column - 1) * screen.CellWidth, oy = (row - 1) * screen.CellHeight;
    // The -1 values make order matter: a sixel before any colour selection or before the raster
    // attributes is reported as an error. They start anew for each image, as do the registers, so
    // an image must define the colours it uses.
    int x = 0, y = 0, colour = -1, raster_w = -1, raster_h = -1;
    std::map<int, int> registers;
    auto paint = [&](char sixel, int count) -> std::string {
      if (sixel < '?' || sixel > '~') return "not a sixel";
      if (colour < 0) return "no colour";
      for (int n = 0; n < count; ++n, ++x)
        for (int b = 0; b < 6; ++b) {
          // Bit 0 is the top row of the six. '@' is '?' + 1 and sets just the top pixel, 'A' the
          // second, 'B' both. Blank bits skip the bounds checks, so a last band with fewer than
          // six rows is fine while its lower bits are 0.
          if (!((sixel - '?') >> b & 1)) continue;
          if (x >= raster_w || y + b >= raster_h) return "outside the raster";
          const int sx = ox + x, sy = oy + y + b;
          if (sx >= screen.Width || sy >= screen.Height) return "off the screen";
          screen.Pixels[size_t(sy) * screen.Width + sx] = colour;
        }
      return "";
    };
    for (;;) {
      if (i >= s.size()) return "no ST";
      const char c = s[i];
      if (c == '\x1b') {
        // Inside an image ESC may only begin the terminator; any other sequence would cut the
        // picture short on a terminal.
        if (s.compare(i, 2, "\x1b\\") != 0) return "ESC inside";
        i += 2;
        break;
      }
      ++i;
      std::string error;
      if (c == '"') {
        const std::vector<int> r = ReadNumbers(s, i);
        // The first two numbers are the pixel aspect ratio. Other than 1:1, a terminal may stretch
        // the picture and it would no longer match its size.
        if (r.size() != 4 || r[0] != 1 || r[1] != 1) return "raster attributes";
        raster_w = r[2], raster_h = r[3];
      } else if (c == '#') {
        const std::vector<int> r = ReadNumbers(s, i);
        // Five numbers define a register and one selects it. A definition does not select here, so
        // the encoder has to write #n again before drawing.
        if (r.size() == 5) {
          if (r[1] != 2) return "not RGB";
          int found = -1;
          for (int k = 0; k < kPaletteSize; ++k) {
            const int want[3] = {int(palette[k] >> 16 & 255), int(palette[k] >> 8 & 255),
                                 int(palette[k] & 255)};
            bool near = true;
            // Percentages lose precision, hence the tolerance: 67 becomes (67 * 255 + 50) / 100 =
            // 171 for a channel of 170, and 33 becomes 84 for 85. Palette levels lie 85 apart, so
            // 2 cannot confuse two colours.
            for (int ch = 0; ch < 3; ++ch)
              near &= std::abs((r[2 + ch] * 255 + 50) / 100 - want[ch]) <= 2;
            if (near) found = k;
          }
          if (found < 0) return "colour not in the palette";
          registers[r[0]] = found;
        } else if (r.size() == 1) {
          if (!registers.count(r[0])) return "undefined register";
          colour = registers[r[0]];
        } else {
          return "bad #";
        }
      } else if (c == '!') {
        // The count applies to the one character after it: "!4B" draws B in four columns and moves
        // x by four.
        const int count = ReadNumber(s, i);
        if (i >= s.size()) return "no sixel after !";
        error = paint(s[i++], count);
      } else if (c == '$') {
        // Back to the left edge within the same band, so that the next colour can fill the pixels
        // this one left out.
        x = 0;
      } else if (c == '-') {
        // A band is six pixels high whatever the last one contained.
        x = 0, y += 6;
      } else {
        error = paint(c, 1);
      }
      if (!error.empty()) return error;
    }
  }
  return "";
}

// The picture's part of the screen equals `image`, and nothing outside it was drawn.
std::string Compare(const Screen& screen, const IndexedImage& image, int row, int column) {
  const int ox = (column - 1) * screen.CellWidth, oy = (row - 1) * screen.CellHeight;
  // An undrawn pixel inside the picture is -1, matches no palette index and so counts as wrong.
  // The two counts tell a bad picture from one placed in the wrong spot.
  int wrong = 0, outside = 0;
  for (int y = 0; y < screen.Height; ++y)
    for (int x = 0; x < screen.Width; ++x) {
      const int v = screen.Pixels[size_t(y) * screen.Width + x];
      const int px = x - ox, py = y - oy;
      if (px >= 0 && py >= 0 && px < image.Width && py < image.Height)
        wrong += v != image.At(px, py);
      else
        outside += v != -1;
    }
  if (wrong || outside)
    return std::to_string(wrong) + " pixels wrong, " + std::to_string(outside) + " outside";
  return "";
}

TEST(TermGraphicsSixel, Percentages) {
  const int channels[] = {0, 85, 170, 255};
  // Rounded to the nearest: 170 of 255 is 66.7 percent and must give 67, where cutting off would
  // give 66.
  const int want[] = {0, 33, 67, 100};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(SixelPercent(channels[k]), want[k]);
}

TEST(TermGraphicsSixel, SmallImagesByteForByte) {
  IndexedImage image;
  const auto make = [&](int w, int h, std::vector<uint8_t> pixels) {
    // The pixel list must have w * h entries, row by row.
    image.Width = w, image.Height = h, image.Pixels = std::move(pixels);
  };
  std::string out;
  // Runs of 4 and more are counted, shorter ones written out; trailing blanks are left off.
  make(3, 1, {1, 1, 1});
  AppendSixelRect(image, DefaultPalette(), 0, 0, 3, 1, out);
  EXPECT_EQ(out, "\x1bP9;1q\"1;1;3;1#1;2;0;0;67#1@@@\x1b\\");
  out.clear();
  make(10, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 14, 0, 0, 0, 0, 15, 15, 15, 15, 15, 14});
  // Colour 0 fills both rows in columns 0 to 3 (!4B) and the top row in 4 to 8 (!5@); blank column
  // 9 is left off. Colour 14 skips nine columns and fills both rows of the last, giving !9?B.
  // Colour 15 sits in the second row of columns 4 to 8, giving !4?!5A.
  AppendSixelRect(image, DefaultPalette(), 0, 0, 10, 2, out);
  EXPECT_EQ(out,
            "\x1bP9;1q\"1;1;10;2#0;2;0;0;0#14;2;100;100;33#15;2;100;100;100"
            "#0!4B!5@$#14!9?B$#15!4?!5A\x1b\\");
}

TEST(TermGraphicsSixel, WholePictureDecodesToIt) {
  const std::vector<uint8_t> memory = PatternMemory();
  const struct {
    ImageSize size;
    int row, column, cell_width, cell_height;
  } cases[] = {
      {{720, 400}, 1, 1, 9, 16},
      {{720, 400}, 3, 2, 10, 21},  // 400 rows: the last band has 4
      {{1440, 800}, 2, 4, 8, 17},
      {{333, 97}, 1, 1, 7, 13},
  };
  for (const auto& c : cases) {
    const IndexedImage image = Indexed(Render(memory, 160, 3), c.size);
    std::string out;
    AppendSixelImage(image, DefaultPalette(), {.Row = c.row, .Column = c.column}, out);
    // Leaves two cells free to the right of the picture and below it, so stray pixels there land
    // on the screen and are counted by Compare as outside.
    Screen screen((c.column + 1) * c.cell_width + image.Width,
                  (c.row + 1) * c.cell_height + image.Height, c.cell_width, c.cell_height);
    ASSERT_EQ(ApplySixel(out, screen), "") << c.size.Width;
    EXPECT_EQ(Compare(screen, image, c.row, c.column), "") << c.size.Width;
  }
}

TEST(TermGraphicsSixel, ChangedBandsOverThePreviousFrame) {
  const std::vector<uint8_t> memory = PatternMemory();
  std::vector<uint8_t> one_cell = memory, two_places = memory, last_row = memory;
  // Flips bits of a character code in row 12, column 40, which changes one glyph and leaves its
  // colours alone.
  one_cell[2 * (80 * 12 + 40)] ^= 0x55;
  // A character in row 2 and a foreground colour in row 20. They are far enough apart that two
  // separate images are expected instead of one covering both.
  two_places[2 * (80 * 2 + 3)] ^= 0x11, two_places[2 * (80 * 20 + 70) + 1] ^= 0x07;
  // Flips the three background bits of the last cell in row 24, so the change lies in the bottom
  // right cell of the picture.
  last_row[2 * (80 * 24 + 79) + 1] ^= 0x70;
  const struct {
    const char* name;
    const std::vector<uint8_t>* before;
    uint16_t before_start;
    uint8_t before_scan;
    const std::vector<uint8_t>* after;
    uint16_t after_start;
    uint8_t after_scan;
    ImageSize size;
    int cell_width, cell_height;
    // The number of images the update should consist of. A still picture must send none, and one
    // changed cell just one.
    int images;          // -1: any
    bool small = false;  // under a twentieth of the whole picture
  } cases[] = {
      {"still", &memory, 0, 0, &memory, 0, 0, {720, 400}, 9, 16, 0, true},
      {"one cell", &memory, 0, 0, &one_cell, 0, 0, {720, 400}, 9, 16, 1, true},
      {"one cell, font 10x21", &memory, 0, 0, &one_cell, 0, 0, {720, 400}, 10, 21, 1, true},
      {"one cell x2, font 8x17", &memory, 0, 0, &one_cell, 0, 0, {1440, 800}, 8, 17, 1, true},
      {"width unknown", &memory, 0, 0, &one_cell, 0, 0, {720, 400}, 0, 16, 1},
      {"two places", &memory, 0, 0, &two_places, 0, 0, {720, 400}, 9, 16, 2},
      {"bottom right", &memory, 0, 0, &last_row, 0, 0, {720, 400}, 7, 23, 1},
      {"scan-line scroll", &memory, 80, 3, &memory, 80, 4, {720, 400}, 9, 16, 1},
      {"row scroll x2", &memory, 80, 0, &memory, 160, 0, {1440, 800}, 9, 18, -1},
      {"cell height unknown", &memory, 0, 0, &one_cell, 0, 0, {720, 400}, 9, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IndexedImage before = Indexed(Render(*c.before, c.before_start, c.before_scan), c.size);
    const IndexedImage after = Indexed(Render(*c.after, c.after_start, c.after_scan), c.size);
    // Away from the top left corner, so an update that forgets the placement's own offset lands in
    // the wrong place.
    const int row = 2, column = 3;
    // A 0 in the table is what the encoder is told; the simulated terminal still has a real font.
    // The update must therefore be right without relying on a guessed cell size.
    const int cell_width = c.cell_width ? c.cell_width : 9,
              cell_height = c.cell_height ? c.cell_height : 16;
    Screen screen((column + 1) * cell_width + after.Width, (row + 1) * cell_height + after.Height,
                  cell_width, cell_height);
    std::string first, update;
    const SixelPlacement placement{
        .Row = row, .Column = column, .CellWidth = c.cell_width, .CellHeight = c.cell_height};
    AppendSixelImage(before, DefaultPalette(), placement, first);
    ASSERT_EQ(ApplySixel(first, screen), "");
    // Draws on the screen that already shows the previous frame: pixels the update leaves out must
    // be right from before, and Compare checks them with the rest. The returned count is held
    // against the images actually found in the stream.
    const int appended = AppendSixelChanges(before, after, DefaultPalette(), placement, update);
    int drawn = 0;
    ASSERT_EQ(ApplySixel(update, screen, &drawn), "");
    EXPECT_EQ(drawn, appended);
    if (c.images >= 0) {
      EXPECT_EQ(appended, c.images);
    }
    EXPECT_EQ(Compare(screen, after, row, column), "");
    if (c.small) {
      // Multiplying instead of dividing keeps the comparison exact in integers: the update must
      // stay under five percent of the full picture's bytes.
      EXPECT_LT(update.size() * 20, first.size());
    }
  }
}

// Small random pictures and fonts reach the edges the real frames do not: one-pixel cells,
// pictures narrower than a cell, changes in the first and last pixel.
TEST(TermGraphicsSixel, ChangedBandsOnRandomPictures) {
  // A fixed seed makes each run of the test produce the same 300 pictures, so the run number in a
  // failure message is enough to reproduce it.
  uint32_t seed = 12345;
  const auto next = [&](uint32_t n) {
    seed = seed * 1103515245 + 12345;
    // In a generator that wraps at 32 bits the lowest bits repeat after a few steps. Dropping
    // eight of them keeps small n from giving a visible pattern.
    return (seed >> 8) % n;
  };
  for (int run = 0; run < 300; ++run) {
    IndexedImage before, after;
    before.Width = after.Width = 1 + next(40);
    before.Height = after.Height = 1 + next(40);
    for (int i = 0; i < before.Width * before.Height; ++i) {
      before.Pixels.push_back(static_cast<uint8_t>(next(16)));
      // Seven in eight pixels stay the same. The others get a random colour, which may happen to
      // be the old one, so changes are scattered with unchanged gaps between them.
      after.Pixels.push_back(next(8) ? before.Pixels.back() : static_cast<uint8_t>(next(16)));
    }
    const SixelPlacement placement{.Row = 1 + int(next(3)),
                                   .Column = 1 + int(next(3)),
                                   .CellWidth = int(next(12)),
                                   .CellHeight = 1 + int(next(24))};
    // A width of 0 means unknown to the encoder. The screen then takes one-pixel cells, so an
    // update that moved the cursor by an assumed width would miss its place.
    const int cell_width = placement.CellWidth ? placement.CellWidth : 1;
    Screen screen((placement.Column + 1) * cell_width + before.Width,
                  (placement.Row + 1) * placement.CellHeight + before.Height, cell_width,
                  placement.CellHeight);
    std::string first, update;
    AppendSixelImage(before, DefaultPalette(), placement, first);
    AppendSixelChanges(before, after, DefaultPalette(), placement, update);
    // Order matters: the update is valid only on top of the frame it was computed against.
    ASSERT_EQ(ApplySixel(first, screen), "") << run;
    ASSERT_EQ(ApplySixel(update, screen), "") << run;
    ASSERT_EQ(Compare(screen, after, placement.Row, placement.Column), "") << run;
  }
}

TEST(TermGraphicsSixel, ChangedBandsAfterAResizeSendTheWholePicture) {
  const IndexedImage small = Indexed(Render(PatternMemory()));
  const IndexedImage big = Indexed(Render(PatternMemory()), {1440, 800});
  std::string out;
  // With different sizes there is nothing to compare pixel by pixel, so one image with everything
  // is expected. The screen below starts undrawn, and any part left out would show as wrong.
  EXPECT_EQ(
      AppendSixelChanges(small, big, DefaultPalette(), {.CellWidth = 9, .CellHeight = 16}, out), 1);
  // Exactly as large as the picture, so a single column or row too many is reported as off the
  // screen.
  Screen screen(1440, 800, 9, 16);
  ASSERT_EQ(ApplySixel(out, screen), "");
  EXPECT_EQ(Compare(screen, big, 1, 1), "");
}

// ---------------------------------------------------------------------------------------
// iTerm2 and PNG

TEST(TermGraphicsIterm, PngInlineImageDecodesToThePicture) {
  const IndexedImage image = Indexed(Render(PatternMemory(), 0, 7), {721, 403});  // odd width
  std::string out;
  ASSERT_TRUE(AppendItermImage(image, DefaultPalette(), 4, 2, out));
  const std::string head = "\x1b[4;2H\x1b]1337;File=inline=1;size=";
  ASSERT_EQ(out.compare(0, head.size(), head), 0);
  ASSERT_EQ(out.back(), '\a');
  // The arguments are separated by semicolons, so the first colon marks the start of the base64
  // data.
  const size_t colon = out.find(':');
  ASSERT_NE(colon, std::string::npos);
  std::string error;
  const std::vector<uint8_t> png =
      Base64Decode(out.substr(colon + 1, out.size() - colon - 2), error);
  ASSERT_EQ(error, "");
  // size counts the bytes of the PNG itself, not of its longer base64 form. Width and height are
  // given in pixels, so the terminal does not fall back on cells.
  EXPECT_EQ(out.substr(head.size(), colon - head.size()),
            std::to_string(png.size()) + ";width=721px;height=403px;preserveAspectRatio=0");
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(DecodePng(std::string(png.begin(), png.end()), w, h, rgb));
  EXPECT_EQ(w, 721);
  EXPECT_EQ(h, 403);
  EXPECT_TRUE(rgb == ExpectedRgb(image, 3));

  std::string none;
  // Failure is reported by the return value, and the output must stay untouched, without a cursor
  // move that has no image after it.
  EXPECT_FALSE(AppendItermImage(IndexedImage{}, DefaultPalette(), 1, 1, none));
  EXPECT_EQ(none, "");
}

// ---------------------------------------------------------------------------------------
// The terminal's replies

std::string Feed(TerminalReplyReader& reader, const std::vector<std::string>& chunks) {
  // The reader keeps unfinished sequences between calls, so cutting the input into chunks must not
  // change the joined result.
  std::string passthrough;
  for (const std::string& chunk : chunks) reader.Feed(chunk.data(), chunk.size(), passthrough);
  return passthrough;
}

TEST(TermGraphicsReplies, QueriesEndWithThePrimaryAttributes) {
  const std::string q = CapabilityQueries(31);
  EXPECT_EQ(q.substr(0, KittyQuery(31).size()), KittyQuery(31));
  EXPECT_NE(q.find("\x1b[14t"), std::string::npos);
  EXPECT_NE(q.find("\x1b[16t"), std::string::npos);
  EXPECT_NE(q.find("\x1b[18t"), std::string::npos);
  // Terminals commonly answer this request even when they ignore the others, and they answer in
  // order. Its reply therefore marks the end of the wait for the rest, which works only if it is
  // sent last.
  EXPECT_EQ(q.substr(q.size() - 3), "\x1b[c");
  const std::string more = KittyQuery(32);
  // Extra queries go right after the first kitty query. Both kitty queries have two-digit ids and
  // so the same length, which makes twice more.size() the right prefix.
  EXPECT_EQ(CapabilityQueries(31, more).substr(0, 2 * more.size()), KittyQuery(31) + more);
  // XTSMGRAPHICS, which kitty logs as a parse error, only where asked for.
  EXPECT_NE(q.find("\x1b[?2;1;0S"), std::string::npos);
  const std::string kitty = CapabilityQueries(31, {}, false);
  EXPECT_EQ(kitty.find("\x1b[?"), std::string::npos) << kitty;
  EXPECT_EQ(kitty.substr(kitty.size() - 3), "\x1b[c");
}

// Each kitty query is answered apart (the shared-memory one beside the plain one); the
// newest answer per id counts, a few are kept; every primary DA reply is counted.
TEST(TermGraphicsReplies, KittyRepliesByIdAndPrimaryAttributesCounted) {
  TerminalReplyReader reader;
  std::string keys;
  std::string bytes = "\x1b_Gi=31;OK\x1b\\\x1b_Gi=32;EBADF:no\x1b\\\x1b[?62;c";
  reader.Feed(bytes.data(), bytes.size(), keys);
  // A reference into the reader: the checks after later Feed calls see the updated state without
  // asking for it again.
  const TerminalReplies& r = reader.Replies();
  ASSERT_NE(KittyReplyFor(r, 31), nullptr);
  EXPECT_TRUE(KittyReplyFor(r, 31)->Ok);
  ASSERT_NE(KittyReplyFor(r, 32), nullptr);
  EXPECT_FALSE(KittyReplyFor(r, 32)->Ok);
  EXPECT_EQ(KittyReplyFor(r, 33), nullptr);
  // The second answer for id 32 must replace the earlier error, and the x between the replies must
  // come out as a key.
  bytes = "\x1b_Gi=32;OK\x1b\\x\x1b[?62;c";
  reader.Feed(bytes.data(), bytes.size(), keys);
  EXPECT_TRUE(KittyReplyFor(r, 32)->Ok);
  EXPECT_EQ(r.PrimaryAttributesReplies, 2);
  // Twenty further ids overflow the list. The oldest are dropped, so 31 is gone and 119 is kept,
  // and a terminal sending endless replies cannot make it grow without bound.
  for (int id = 100; id < 120; ++id) {
    bytes = "\x1b_Gi=" + std::to_string(id) + ";OK\x1b\\";
    reader.Feed(bytes.data(), bytes.size(), keys);
  }
  EXPECT_EQ(r.Kitty.size(), TerminalReplies::kMaxKittyReplies);
  EXPECT_EQ(KittyReplyFor(r, 31), nullptr);
  EXPECT_NE(KittyReplyFor(r, 119), nullptr);
  EXPECT_EQ(keys, "x");
}

const std::string kFootReply =
    "\x1b_Gi=31;OK\x1b\\\x1b[4;800;1200t\x1b[6;20;10t\x1b[8;40;120t\x1b[?1;0;1024S"
    "\x1b[?2;0;1920;1080S\x1b[?62;4;22c";

void ExpectFoot(const TerminalReplies& r) {
  EXPECT_TRUE(r.PrimaryAttributes);
  EXPECT_TRUE(r.Sixel);
  // ASSERT leaves this function at once, so the index below is not reached with an empty list.
  ASSERT_EQ(r.Kitty.size(), 1u);
  EXPECT_EQ(r.Kitty[0], (KittyReply{31, true, "OK"}));
  EXPECT_EQ(r.PrimaryAttributesReplies, 1);
  // The reply gives height before width: 4;800;1200 is a window 1200 wide and 800 high. The cell
  // size 6;20;10 is swapped in the same way, while the sixel limit 1920;1080 has the width first.
  EXPECT_EQ(r.WindowPixels, (PixelSize{1200, 800}));
  EXPECT_EQ(r.CellPixels, (PixelSize{10, 20}));
  EXPECT_EQ(r.Rows, 40);
  EXPECT_EQ(r.Columns, 120);
  EXPECT_EQ(r.SixelRegisters, 1024);
  EXPECT_EQ(r.SixelMaxSize, (PixelSize{1920, 1080}));
}

TEST(TermGraphicsReplies, GoodBadAndInterleaved) {
  // Only a complete reply in a known form is taken out; Alt+_ followed by x passes because a kitty
  // reply needs ESC _ G. A reply cut by a control byte is lost, but the byte itself gets through.
  // An overlong one is swallowed to its end, so none of it reaches the program as keys. Sizes that
  // are zero, huge or missing leave the optional fields empty.
  const struct {
    const char* name;
    std::vector<std::string> chunks;
    std::string passthrough;
    bool primary, sixel;
    std::optional<KittyReply> kitty;
    std::optional<PixelSize> window, cell;
  } cases[] = {
      {"xterm without sixel", {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"}, "", true, false},
      {"VT132 class 4 is no sixel flag", {"\x1b[?4;6c"}, "", true, false},
      {"VT340", {"\x1b[?63;1;2;3;4;6;8;9;15c"}, "", true, true},
      {"kitty error",
       {"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\"},
       "",
       false,
       false,
       KittyReply{31, false, "ENOTSUPPORTED:no"}},
      {"kitty with more keys",
       {"\x1b_Gi=7,p=2;OK\x1b\\"},
       "",
       false,
       false,
       KittyReply{7, true, "OK"}},
      {"keys around and between",
       {"a\x1b[A\x1b[?62;4c", "b\x1b[6;16;8t\x1b[1;5A c"},
       "a\x1b[Ab\x1b[1;5A c",
       true,
       true,
       std::nullopt,
       std::nullopt,
       PixelSize{8, 16}},
      {"mouse and paste pass",
       {"\x1b[<64;10;5M\x1b[200~x\x1b[201~"},
       "\x1b[<64;10;5M\x1b[200~x\x1b[201~"},
      {"alt keys pass", {"\x1b_x\x1bPq\x1b\x1b[B"}, "\x1b_x\x1bPq\x1b\x1b[B"},
      {"zero and huge sizes are no sizes", {"\x1b[4;0;0t\x1b[6;99999999;5t\x1b[4;1;t"}, ""},
      {"other replies are taken", {"\x1b[>1;10;0c\x1b[?2026;2$y\x1b[9;1;1tz"}, "z"},
      {"a reply broken by a control byte", {"\x1b[?62;4\r"}, "\r"},
      {"a kitty reply broken by another sequence", {"\x1b_Gi=31;O\x1b[?62c"}, "", true},
      {"an endless kitty reply",
       {"\x1b_G" + std::string(2000, 'x'), std::string(3000, 'y') + "\x1b\\k"},
       "k"},
      {"an endless CSI reply", {"\x1b[?" + std::string(5000, '1') + "c" + "k"}, "k"},
      {"late: split mid-number",
       {"\x1b[4;80", "0;1200t"},
       "",
       false,
       false,
       std::nullopt,
       PixelSize{1200, 800}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalReplyReader reader;
    EXPECT_EQ(Feed(reader, c.chunks), c.passthrough);
    const TerminalReplies& r = reader.Replies();
    EXPECT_EQ(r.PrimaryAttributes, c.primary);
    EXPECT_EQ(r.Sixel, c.sixel);
    // An empty list is turned into nullopt, so one comparison covers both "no reply" and the
    // content of the newest one.
    EXPECT_EQ(r.Kitty.empty() ? std::nullopt : std::optional(r.Kitty.back()), c.kitty);
    EXPECT_EQ(r.WindowPixels, c.window);
    EXPECT_EQ(r.CellPixels, c.cell);
    // Each input ends on a complete sequence or a plain key, so nothing may be held back waiting
    // for more.
    EXPECT_FALSE(reader.Pending());
  }
}

TEST(TermGraphicsReplies, EverySplitWithKeysBetween) {
  for (size_t cut = 0; cut <= kFootReply.size(); ++cut) {
    // The first cut visits every position and the second moves in steps of 7, which keeps the
    // number of pairs down. Equal cuts and cuts at the end produce empty chunks, which must do no
    // harm.
    for (size_t cut2 = cut; cut2 <= kFootReply.size(); cut2 += 7) {
      TerminalReplyReader reader;
      const std::string passthrough =
          Feed(reader, {"q", kFootReply.substr(0, cut), kFootReply.substr(cut, cut2 - cut),
                        kFootReply.substr(cut2), "w"});
      // Both the q before and the w after must come out, in order and with nothing between them,
      // wherever the replies were cut.
      EXPECT_EQ(passthrough, "qw") << cut << " " << cut2;
      ExpectFoot(reader.Replies());
    }
  }
  // One byte at a time.
  TerminalReplyReader reader;
  std::string passthrough;
  // The hardest split: the reader cannot see the next byte of any sequence before deciding to hold
  // the current one.
  for (char ch : kFootReply) reader.Feed(&ch, 1, passthrough);
  EXPECT_EQ(passthrough, "");
  ExpectFoot(reader.Replies());
}

TEST(TermGraphicsReplies, FlushReleasesKeysAndDropsBrokenReplies) {
  // What could still be a key press is released: a lone ESC is the Escape key, and "\x1b[1;"
  // begins keys like Ctrl+Up. The prefixes "\x1b[?", "\x1b[>" and "\x1b_G" belong to replies, so
  // what follows them is dropped instead of showing up as typed text.
  const struct {
    std::string held, passthrough;
  } cases[] = {
      {"\x1b", "\x1b"},  {"\x1b[", "\x1b["}, {"\x1b[1;", "\x1b[1;"}, {"\x1b_", "\x1b_"},
      {"\x1b[?62;", ""}, {"\x1b[>1", ""},    {"\x1b_Gi=31;OK", ""},  {"\x1b_Gi=31;OK\x1b", ""},
  };
  for (const auto& c : cases) {
    TerminalReplyReader reader;
    EXPECT_EQ(Feed(reader, {c.held}), "");
    EXPECT_TRUE(reader.Pending());
    std::string passthrough;
    reader.Flush(passthrough);
    EXPECT_EQ(passthrough, c.passthrough);
    EXPECT_FALSE(reader.Pending());
    // Flush must also reset the parser; otherwise this k would be taken as the continuation of the
    // sequence given up.
    EXPECT_EQ(Feed(reader, {"k"}), "k");
  }
}

TEST(TermGraphicsReplies, CellSizeFromTheWindowWhenNotReported) {
  TerminalReplies r;
  EXPECT_EQ(CellPixelSize(r), std::nullopt);
  r.WindowPixels = PixelSize{1200, 800};
  r.Rows = 40, r.Columns = 120;
  // Worked out from the window: 1200 / 120 columns = 10 wide and 800 / 40 rows = 20 high.
  EXPECT_EQ(CellPixelSize(r), (PixelSize{10, 20}));
  // A size the terminal reports itself wins over the 10x20 that the window would still give.
  r.CellPixels = PixelSize{9, 18};
  EXPECT_EQ(CellPixelSize(r), (PixelSize{9, 18}));
  TerminalReplies tiny;
  // 10 pixels over 120 columns divide to 0, and a cell without width is no usable size, so the
  // result is empty rather than zero.
  tiny.WindowPixels = PixelSize{10, 10};
  tiny.Rows = 40, tiny.Columns = 120;
  EXPECT_EQ(CellPixelSize(tiny), std::nullopt);
}

}  // namespace
}  // namespace host::graphics
