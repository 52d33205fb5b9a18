// One binary WebSocket message from the Game Service, split into header and
// body. A frame that decodes is written again by the client's own encoder
// and must decode to the same header and body.

#include <cstdint>
#include <span>

#include "bgs/frame.hpp"
#include "fuzz_support.hpp"

// A header length of up to 65,535 bytes and a body after it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::default_max_len(argc, argv, 128 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto frame = bgs::decode_frame(std::span<const std::uint8_t>(data, size));
  if (!frame) return 0;
  FUZZ_CHECK(!frame->header.size || *frame->header.size == frame->body.size());

  // Defaults of absent fields are written out, so a header near the limit
  // may no longer fit the prefix; that refusal is the encoder's to make.
  auto again = bgs::encode_frame(frame->header, frame->body);
  if (!again) return 0;
  auto back = bgs::decode_frame(*again);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(back->header == frame->header);
  FUZZ_CHECK(back->body == frame->body);
  return 0;
}
