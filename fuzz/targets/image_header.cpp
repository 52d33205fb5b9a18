// A downloaded picture: its header is read before anything decodes it, and
// what it announces decides whether decoding is allowed at all.

#include <cstdint>

#include "app/media/image_header.hpp"
#include "fuzz_support.hpp"

// A JPEG may put segments of 64 KB each before its frame header, and a GIF
// more than the 500 frames it may play.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::default_max_len(argc, argv, 128 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace app::desktop::media;
  const auto header = read_image_header({data, size});
  if (!header) return 0;
  FUZZ_CHECK(header->width > 0 && header->height > 0);
  if (header->format == ImageFormat::Gif) {
    // Each frame takes at least its ten descriptor bytes.
    FUZZ_CHECK(header->frames <= size / 10);
  } else {
    FUZZ_CHECK(header->frames == 1);
  }
  if (within_pixel_budget(*header)) FUZZ_CHECK(std::uint64_t(header->width) * header->height <= kMaxPixels);
  if (may_animate(*header)) FUZZ_CHECK(header->frames > 1 && header->frames <= kMaxFrames);
  return 0;
}
