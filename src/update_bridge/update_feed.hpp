#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update_bridge/signature.hpp"
#include "update_bridge/update_error.hpp"

// The update feed: a JSON document the publisher signs as a whole, listing
// the releases and, per release, one archive for one platform.
//
//   {"items": [{"version": "0.1.19", "display_version": "0.1.19",
//               "title": "Valtrice 0.1.19", "description": "## New\n…",
//               "description_format": "markdown",
//               "release_notes_url": "https://example.org/notes-0.1.19.md",
//               "enclosure": {"url": "https://example.org/valtrice-0.1.19.tar.gz",
//                             "length": 1048576, "platform": "linux-x86_64",
//                             "ed25519_signature": "<base64 of 64 bytes>"}}]}
//
// Keys not named here are ignored, so a later publisher may add some.
namespace update_bridge {

// The largest feed, signature and release notes the updater reads.
inline constexpr std::size_t kMaxFeedBytes = 1 << 20;
inline constexpr std::size_t kMaxNotesBytes = 1 << 20;

struct FeedEnclosure {
  std::string url;
  std::uint64_t length = 0;
  std::string platform;
  Ed25519Signature signature{};
};

struct FeedItem {
  // Dotted decimal numbers only, e.g. "0.1.19": it names a folder.
  std::string version;
  std::string display_version;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> description_format;
  std::optional<std::string> release_notes_url;
  FeedEnclosure enclosure;
};

struct Feed {
  std::vector<FeedItem> items;
};

// True for one to four dot-separated decimal numbers of at most nine digits
// each, e.g. "0.1.19"; false for "", "1..2", "v1" or "1.2.3-beta".
bool valid_version(std::string_view version);
// Compares two valid versions number by number, a missing number counting
// as 0: "0.1.9" < "0.1.10", "1.2" == "1.2.0". Returns -1, 0 or 1.
int compare_versions(std::string_view a, std::string_view b);

// Parses the feed's bytes. Any thread.
UpdateResult<Feed> parse_feed(std::string_view bytes);

// Checks the detached signature over the exact feed bytes first and parses
// only a feed that carries the key's signature. Any thread.
UpdateResult<Feed> read_signed_feed(std::span<const std::uint8_t> bytes, std::string_view signature_base64,
                                    const Ed25519PublicKey& key);

// The newest release for `platform` that is newer than `running`, if any.
std::optional<FeedItem> newest_update(const Feed& feed, std::string_view running, std::string_view platform);

// True for an absolute "https://" address with a host; the network layer
// checks the rest when it parses it.
bool is_https_address(std::string_view url);

}  // namespace update_bridge
