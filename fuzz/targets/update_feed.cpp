// The update feed's text, after its signature held (the fuzzer stands in for
// a publisher's mistake, not for an attacker, who has no key). A feed that
// reads offers only well-formed releases: dotted versions (they name
// folders), https archives of a positive length, and never one that is not
// newer than the running version. The same bytes are read as the record of
// the newest serial, which a user (or a crash) may leave holding anything:
// a serial it reads is written in it.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "update_bridge/update_feed.hpp"

// Feeds on both sides of the 1 MiB limit.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::default_max_len(argc, argv, update_bridge::kMaxFeedBytes + 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text({data, size});
  if (const auto serial = update_bridge::parse_feed_serial(text); serial && *serial > 0) {
    FUZZ_CHECK(text.find(std::to_string(*serial)) != std::string_view::npos);
  }

  auto feed = update_bridge::parse_feed(text);
  if (!feed) {
    FUZZ_CHECK(!feed.error().description.empty());
    return 0;
  }
  FUZZ_CHECK(feed->serial > 0);
  for (const auto& item : feed->items) {
    FUZZ_CHECK(update_bridge::valid_version(item.version));
    FUZZ_CHECK(update_bridge::is_https_address(item.enclosure.url));
    FUZZ_CHECK(item.enclosure.length > 0);
    FUZZ_CHECK(!item.release_notes_url || update_bridge::is_https_address(*item.release_notes_url));
  }
  if (auto offered = update_bridge::newest_update(*feed, "0.1.18", "linux-x86_64")) {
    FUZZ_CHECK(update_bridge::compare_versions(offered->version, "0.1.18") > 0);
    FUZZ_CHECK(offered->enclosure.platform == "linux-x86_64");
  }
  return 0;
}
