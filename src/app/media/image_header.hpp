#pragma once

// The size a picture announces in its header, read before anything decodes
// it, so a small file that unpacks into gigabytes is refused unread. Pure;
// any thread.

#include <cstdint>
#include <optional>
#include <span>

namespace app::desktop::media {

enum class ImageFormat : std::uint8_t { Png, Gif, Jpeg, WebP };

struct ImageHeader {
  ImageFormat format = ImageFormat::Png;
  // The canvas: for a GIF the logical screen grown to cover every frame.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Frames a GIF holds (as far as its blocks could be followed); 1 for the
  // other formats.
  std::uint32_t frames = 1;
  // The pixels of every frame together, which is what playing it decodes.
  std::uint64_t frame_pixels = 0;
  friend bool operator==(const ImageHeader&, const ImageHeader&) = default;
};

// The header of a PNG, GIF, JPEG or WebP picture; none for anything else,
// for a truncated header and for a width or height of 0.
// Example: the 33 bytes of a PNG's signature and IHDR chunk for 40000 ×
// 40000 pixels give {Png, 40000, 40000, 1, 1600000000}.
std::optional<ImageHeader> read_image_header(std::span<const std::uint8_t> bytes);

// The most pixels a preview may decode: 4096 × 4096.
inline constexpr std::uint64_t kMaxPixels = 4096ull * 4096;
// An animation plays only within these bounds; beyond them its first frame
// stands still.
inline constexpr std::uint32_t kMaxFrames = 500;
inline constexpr std::uint64_t kMaxFramePixels = 64ull * 1024 * 1024;

// Whether a picture with this header may be decoded at all.
// Example: 4096 × 4096 may; 4097 × 4096 may not.
bool within_pixel_budget(const ImageHeader& header);
// Whether its frames may be played rather than its first one shown.
bool may_animate(const ImageHeader& header);

}  // namespace app::desktop::media
