/*
 * Reads an image's format, size and frame count from its encoded bytes without decoding pixels, so
 * its cost can be judged first. read_image_header picks a parser by signature, and each parser
 * checks the length before it reads fixed offsets. A header cut short or a zero side gives no
 * result. Only GIF frames are counted, by walking the blocks; the other formats report one frame.
 * The last two functions hold the result against the limits.
 */
#include "app/media/image_header.hpp"

#include <algorithm>
#include <cstring>

namespace app::desktop::media {
namespace {

using Bytes = std::span<const std::uint8_t>;

// None of these readers checks the length: the caller must know that the span holds every byte
// read.
std::uint32_t be16(Bytes b, std::size_t at) { return std::uint32_t(b[at]) << 8 | b[at + 1]; }
std::uint32_t le16(Bytes b, std::size_t at) { return std::uint32_t(b[at + 1]) << 8 | b[at]; }
std::uint32_t le24(Bytes b, std::size_t at) { return le16(b, at) | std::uint32_t(b[at + 2]) << 16; }
std::uint32_t be32(Bytes b, std::size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }
std::uint32_t le32(Bytes b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

bool starts_with(Bytes b, std::size_t at, const char* text) {
  const std::size_t n = std::strlen(text);
  return b.size() >= at + n && std::memcmp(b.data() + at, text, n) == 0;
}

// For formats reported as one frame; the product is widened first, so large sides cannot wrap it.
std::optional<ImageHeader> sized(ImageFormat format, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  return ImageHeader{format, width, height, 1, std::uint64_t(width) * height};
}

std::optional<ImageHeader> png(Bytes b) {
  // 24 bytes reach the end of the height: signature 8, chunk length 4, type 4, width 4, height 4.
  if (b.size() < 24 || be32(b, 8) != 13 || !starts_with(b, 12, "IHDR")) return std::nullopt;
  return sized(ImageFormat::Png, be32(b, 16), be32(b, 20));
}

// Follows the data sub-blocks from `at`; the position after their
// terminator, or none when they run past the end.
std::optional<std::size_t> skip_sub_blocks(Bytes b, std::size_t at) {
  while (at < b.size()) {
    const std::size_t length = b[at];
    if (length == 0) return at + 1;
    // Steps over the length byte and its data: from 10, the bytes 02 AA BB 00 lead to 13, where
    // the zero gives 14.
    at += length + 1;
  }
  return std::nullopt;
}

std::optional<ImageHeader> gif(Bytes b) {
  if (b.size() < 13) return std::nullopt;
  ImageHeader h{ImageFormat::Gif, le16(b, 6), le16(b, 8), 0, 0};
  std::size_t at = 13;
  // The low three bits give the colour table's size: 7 means 3 << 8 = 768 bytes, 256 colours of
  // three bytes.
  if (b[10] & 0x80) at += 3u << ((b[10] & 0x07) + 1);
  // A truncated or damaged stream ends the count where it breaks; the
  // decoder stops there too.
  while (at < b.size()) {
    const std::uint8_t block = b[at];
    if (block == 0x21) {
      if (at + 2 > b.size()) break;
      const auto next = skip_sub_blocks(b, at + 2);
      if (!next) break;
      at = *next;
    } else if (block == 0x2C) {
      if (at + 10 > b.size()) break;
      const std::uint32_t left = le16(b, at + 1), top = le16(b, at + 3), w = le16(b, at + 5), hh = le16(b, at + 7);
      const std::uint8_t packed = b[at + 9];
      // A frame may reach past the declared screen, so the size grows to hold it: left 300 and
      // width 200 on a 400 wide screen give 500.
      h.width = std::max(h.width, left + w);
      h.height = std::max(h.height, top + hh);
      // Counted before its data is followed, so a frame cut short still counts.
      ++h.frames;
      h.frame_pixels += std::uint64_t(w) * hh;
      at += 10;
      if (packed & 0x80) at += 3u << ((packed & 0x07) + 1);
      const auto next = skip_sub_blocks(b, at + 1);  // after the LZW code size
      if (!next) break;
      at = *next;
    } else {
      break;  // the trailer, or garbage
    }
  }
  if (h.width == 0 || h.height == 0) return std::nullopt;
  return h;
}

bool is_start_of_frame(std::uint8_t marker) {
  // C4, C8 and CC lie in the range but are no frame headers: Huffman tables, a reserved marker and
  // arithmetic coding conditions.
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<ImageHeader> jpeg(Bytes b) {
  std::size_t at = 2;
  while (at < b.size()) {
    if (b[at] != 0xFF) return std::nullopt;
    while (at < b.size() && b[at] == 0xFF) ++at;  // fill bytes
    if (at >= b.size()) return std::nullopt;
    const std::uint8_t marker = b[at++];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;           // no frame before the image data
    if (at + 2 > b.size()) return std::nullopt;
    // The length counts its own two bytes, so less than 2 is malformed.
    const std::size_t length = be16(b, at);
    if (length < 2) return std::nullopt;
    if (is_start_of_frame(marker)) {
      if (length < 7 || at + 7 > b.size()) return std::nullopt;
      // After length and precision the height comes first, then the width.
      return sized(ImageFormat::Jpeg, be16(b, at + 5), be16(b, at + 3));
    }
    at += length;
  }
  return std::nullopt;
}

std::optional<ImageHeader> webp(Bytes b) {
  if (b.size() < 20 || !starts_with(b, 8, "WEBP")) return std::nullopt;
  const std::size_t data = 20;
  if (starts_with(b, 12, "VP8 ")) {
    if (b.size() < data + 10 || b[data + 3] != 0x9D || b[data + 4] != 0x01 || b[data + 5] != 0x2A) return std::nullopt;
    // The low 14 bits are the side; the top two hold a scaling hint.
    return sized(ImageFormat::WebP, le16(b, data + 6) & 0x3FFF, le16(b, data + 8) & 0x3FFF);
  }
  if (starts_with(b, 12, "VP8L")) {
    if (b.size() < data + 5 || b[data] != 0x2F) return std::nullopt;
    const std::uint32_t bits = le32(b, data + 1);
    // Both sides are stored less one, in 14 bits each: 99 means 100.
    return sized(ImageFormat::WebP, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  if (starts_with(b, 12, "VP8X")) {
    if (b.size() < data + 10) return std::nullopt;
    // The canvas sides are also stored less one. An animated file still reports one frame, so
    // may_animate refuses it.
    return sized(ImageFormat::WebP, le24(b, data + 4) + 1, le24(b, data + 7) + 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ImageHeader> read_image_header(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, 0, "\x89PNG\r\n\x1a\n")) return png(bytes);
  if (starts_with(bytes, 0, "GIF87a") || starts_with(bytes, 0, "GIF89a")) return gif(bytes);
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return jpeg(bytes);
  if (starts_with(bytes, 0, "RIFF")) return webp(bytes);
  return std::nullopt;
}

bool within_pixel_budget(const ImageHeader& header) {
  // Widened before multiplying: 65536 by 65536 would wrap to 0 in 32 bits and pass.
  return std::uint64_t(header.width) * header.height <= kMaxPixels;
}

bool may_animate(const ImageHeader& header) {
  // Both limits are inclusive, and the pixel limit is on the sum over all frames, not on the
  // canvas.
  return header.frames > 1 && header.frames <= kMaxFrames && header.frame_pixels <= kMaxFramePixels;
}

}  // namespace app::desktop::media
