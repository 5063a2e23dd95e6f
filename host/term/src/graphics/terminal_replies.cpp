#include "term/graphics/terminal_replies.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "term/graphics/kitty_graphics.h"

namespace host::graphics {

namespace {

constexpr size_t kNotReply = std::string::npos;
constexpr int kMaxParameters = 16;
constexpr int kMaxValue = 1000000;  // numbers saturate here
constexpr int kMaxPixels = 65535;

bool Valid(int pixels) {
  return pixels >= 1 && pixels <= kMaxPixels;
}

}  // namespace

std::string CapabilityQueries(uint32_t kitty_query_id, std::string_view more_kitty,
                              bool sixel_geometry) {
  std::string queries = KittyQuery(kitty_query_id);
  queries += more_kitty;
  queries += "\x1b[14t\x1b[16t\x1b[18t";
  if (sixel_geometry) queries += "\x1b[?1;1;0S\x1b[?2;1;0S";
  queries += "\x1b[c";
  return queries;
}

const KittyReply* KittyReplyFor(const TerminalReplies& replies, uint32_t image_id) {
  for (auto it = replies.Kitty.rbegin(); it != replies.Kitty.rend(); ++it)
    if (it->ImageId == image_id) return &*it;
  return nullptr;
}

std::optional<PixelSize> CellPixelSize(const TerminalReplies& replies) {
  if (replies.CellPixels) return replies.CellPixels;
  if (replies.WindowPixels && replies.Rows && replies.Columns) {
    const PixelSize cell{replies.WindowPixels->Width / *replies.Columns,
                         replies.WindowPixels->Height / *replies.Rows};
    if (cell.Width >= 1 && cell.Height >= 1) return cell;
  }
  return std::nullopt;
}

void TerminalReplyReader::Feed(const char* bytes, size_t count, std::string& passthrough) {
  pending_.append(bytes, count);
  size_t i = 0;
  while (i < pending_.size()) {
    if (skip_ != Skip::kNone) {
      const unsigned char c = static_cast<unsigned char>(pending_[i]);
      if (skip_ == Skip::kApc && c == 0x1b) {
        if (i + 1 >= pending_.size()) break;  // ST or a new sequence: wait for the next byte
        skip_ = Skip::kNone;
        if (pending_[i + 1] == '\\') i += 2;
        continue;
      }
      if (skip_ == Skip::kApc ? c >= 0x20 : c >= 0x20 && c <= 0x7E) {
        if (c >= 0x40 && skip_ == Skip::kCsi) skip_ = Skip::kNone;  // the final byte
        ++i;
        continue;
      }
      skip_ = Skip::kNone;  // a control byte ends the broken reply and goes on
      continue;
    }
    if (pending_[i] != '\x1b') {
      const void* esc = std::memchr(pending_.data() + i, '\x1b', pending_.size() - i);
      const size_t end = esc ? static_cast<const char*>(esc) - pending_.data() : pending_.size();
      passthrough.append(pending_, i, end - i);
      i = end;
      continue;
    }
    const size_t taken = Take(i);
    if (taken == 0) {  // cut off: hold it (it is shorter than kMaxReply)
      pending_.erase(0, i);
      return;
    }
    if (taken == kNotReply) {
      passthrough += '\x1b';
      ++i;
    } else {
      i += taken;
    }
  }
  pending_.erase(0, i);
}

void TerminalReplyReader::Flush(std::string& passthrough) {
  const bool reply = pending_.starts_with("\x1b[?") || pending_.starts_with("\x1b[>") ||
                     pending_.starts_with("\x1b_G");
  if (!reply && skip_ == Skip::kNone) passthrough += pending_;
  pending_.clear();
  skip_ = Skip::kNone;
}

size_t TerminalReplyReader::Take(size_t i) {
  if (i + 1 >= pending_.size()) return 0;
  switch (pending_[i + 1]) {
    case '[':
      return TakeCsi(i);
    case '_':
      return TakeApc(i);
    default:
      return kNotReply;
  }
}

size_t TerminalReplyReader::TakeCsi(size_t i) {
  const size_t limit = std::min(pending_.size(), i + kMaxReply);
  size_t j = i + 2;
  if (j >= pending_.size()) return 0;
  // Only replies carry these markers; keys and mouse reports (CSI <) never do.
  const char marker = pending_[j] == '?' || pending_[j] == '>' ? pending_[j] : 0;
  if (marker) ++j;
  std::array<int, kMaxParameters> p{};
  int count = 1;
  bool intermediate = false;
  char final = 0;
  for (; j < limit; ++j) {
    const unsigned char c = static_cast<unsigned char>(pending_[j]);
    if (c >= '0' && c <= '9') {
      int& v = p[count - 1];
      v = std::min(kMaxValue, v * 10 + (c - '0'));
    } else if (c == ';' || c == ':') {
      if (count < kMaxParameters) ++count;
    } else if (c >= 0x3C && c <= 0x3F) {
      // private parameter bytes: taken, ignored
    } else if (c >= 0x20 && c <= 0x2F) {
      intermediate = true;
    } else if (c >= 0x40 && c <= 0x7E) {
      final = static_cast<char>(c);
      break;
    } else {
      // Not a CSI byte: a reply broken off. Drop what was a reply, pass on what may be keys.
      return marker ? j - i : kNotReply;
    }
  }
  if (!final) {
    if (j < i + kMaxReply) return 0;
    if (!marker) return kNotReply;
    skip_ = Skip::kCsi;  // too long for a reply: drop it to its end
    return j - i;
  }
  const size_t taken = j + 1 - i;
  if (marker == '?' && final == 'c' && !intermediate) {
    replies_.PrimaryAttributes = true;
    replies_.PrimaryAttributesReplies = std::min(kMaxValue, replies_.PrimaryAttributesReplies + 1);
    // The first number is the terminal's class; features follow it from the VT220 on.
    if (p[0] >= 62)
      for (int k = 1; k < count; ++k) replies_.Sixel |= p[k] == 4;
  } else if (marker == '?' && final == 'S' && !intermediate && count >= 3 && p[1] == 0) {
    if (p[0] == 1 && p[2] >= 1) replies_.SixelRegisters = p[2];
    if (p[0] == 2 && count >= 4 && Valid(p[2]) && Valid(p[3]))
      replies_.SixelMaxSize = PixelSize{p[2], p[3]};
  } else if (!marker && final == 't' && !intermediate) {
    if (count == 3 && Valid(p[1]) && Valid(p[2])) {
      if (p[0] == 4) replies_.WindowPixels = PixelSize{p[2], p[1]};
      if (p[0] == 6) replies_.CellPixels = PixelSize{p[2], p[1]};
      if (p[0] == 8) replies_.Rows = p[1], replies_.Columns = p[2];
    }
  } else if (!marker) {
    return kNotReply;  // a key
  }
  return taken;
}

size_t TerminalReplyReader::TakeApc(size_t i) {
  if (i + 2 >= pending_.size()) return 0;
  if (pending_[i + 2] != 'G') return kNotReply;
  const size_t limit = std::min(pending_.size(), i + kMaxReply);
  size_t j = i + 3;
  for (; j < limit; ++j) {
    const unsigned char c = static_cast<unsigned char>(pending_[j]);
    if (c == 0x1b) break;
    if (c < 0x20) return j - i;  // broken off: drop it, the control byte goes on
  }
  if (j >= limit) {
    if (limit - i < kMaxReply) return 0;
    skip_ = Skip::kApc;  // too long for a reply: drop it to its end
    return kMaxReply;
  }
  if (j + 1 >= pending_.size()) return j + 1 < i + kMaxReply ? 0 : j - i;
  if (pending_[j + 1] != '\\') return j - i;  // broken off by another sequence

  const std::string_view body(pending_.data() + i + 3, j - (i + 3));
  const size_t semicolon = body.find(';');
  const std::string_view keys = body.substr(0, semicolon);
  KittyReply reply;
  for (size_t k = 0; k < keys.size();) {
    size_t comma = keys.find(',', k);
    if (comma == std::string_view::npos) comma = keys.size();
    const std::string_view pair = keys.substr(k, comma - k);
    if (pair.size() > 2 && pair[0] == 'i' && pair[1] == '=') {
      uint64_t id = 0;
      for (char d : pair.substr(2)) {
        if (d < '0' || d > '9') break;
        id = std::min<uint64_t>(UINT32_MAX, id * 10 + (d - '0'));
      }
      reply.ImageId = static_cast<uint32_t>(id);
    }
    k = comma + 1;
  }
  if (semicolon != std::string_view::npos)
    reply.Message = std::string(body.substr(semicolon + 1, kMaxMessage));
  reply.Ok = reply.Message == "OK";
  if (replies_.Kitty.size() == TerminalReplies::kMaxKittyReplies)
    replies_.Kitty.erase(replies_.Kitty.begin());
  replies_.Kitty.push_back(std::move(reply));
  return j + 2 - i;
}

}  // namespace host::graphics
