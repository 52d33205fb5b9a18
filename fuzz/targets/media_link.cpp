// A word of a whisper: the media rule decides whether the program fetches
// it, and the host checks where it may connect. The whole input is the
// word; its first half also serves as the address text and the redirect's
// source.

#include <cstdint>
#include <string_view>

#include "app/media/media_link.hpp"
#include "fuzz_support.hpp"

// A whisper holds at most 255 characters, 1020 bytes.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::default_max_len(argc, argv, 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace app::desktop::media;
  const std::string_view word = fuzz::as_text({data, size});

  if (is_media_link(word)) FUZZ_CHECK(word.starts_with("https://") || word.starts_with("http://"));
  const std::string_view half = word.substr(0, word.size() / 2);
  if (redirect_allowed(half, word)) {
    FUZZ_CHECK(is_media_link(word));
    FUZZ_CHECK(!(half.starts_with("https://") && word.starts_with("http://")));
  }
  if (is_local_host_name(half)) FUZZ_CHECK(half.size() >= 9);
  if (const auto address = parse_address(half)) {
    // Every IPv4 loopback address is refused, whatever form it came in.
    if (address->v4 && address->bytes[0] == 127) FUZZ_CHECK(is_refused_address(*address));
  }
  return 0;
}
