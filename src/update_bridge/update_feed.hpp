#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update_bridge/notes/bounds.hpp"
#include "update_bridge/signature.hpp"
#include "update_bridge/update_error.hpp"

// The update feed: a JSON document the publisher signs as a whole, listing
// the releases and, per release, one archive for one platform.
//
//   {"serial": 42,
//    "items": [{"version": "0.1.19", "display_version": "0.1.19",
//               "title": "Valtrice 0.1.19", "description": "## New\n…",
//               "description_format": "markdown",
//               "release_notes_url": "https://example.org/notes-0.1.19.md",
//               "release_notes_sha256": "<64 hexadecimal digits>",
//               "enclosure": {"url": "https://example.org/valtrice-0.1.19.tar.gz",
//                             "length": 1048576, "platform": "linux-x86_64",
//                             "ed25519_signature": "<base64 of 64 bytes>"}}]}
//
// The serial grows with every feed the publisher signs, so an older feed
// sent again (which still carries a good signature) is told apart and
// refused. The notes' hash, when given, makes the notes fetched from their
// address part of what the signature covers. Keys not named here are
// ignored, so a later publisher may add some.
namespace update_bridge {

// The largest feed the updater reads, and the largest release notes it
// fetches from their address: more than the notes shown (kMaxNotesBytes,
// notes/bounds.hpp), which keep their beginning, so that longer
// notes are shown cut rather than refused.
inline constexpr std::size_t kMaxFeedBytes = 1 << 20;
inline constexpr std::size_t kMaxFetchedNotesBytes = 4 * kMaxNotesBytes;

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
  // SHA-256 of the notes at `release_notes_url`.
  std::optional<Sha256> release_notes_sha256;
  FeedEnclosure enclosure;
};

struct Feed {
  // At least 1.
  std::uint64_t serial = 0;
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

// The serial a record's text holds: its decimal number, read past a UTF-8
// byte order mark and white space around it, as an editor may leave them;
// 0 for a text with nothing else; none for any other text.
// Example: "\xEF\xBB\xBF 41\r\n" → 41; " \n" → 0; "4 1", "+41" and "nine" → none.
std::optional<std::uint64_t> parse_feed_serial(std::string_view text);

// The newest feed serial this installation has accepted, kept in `file`
// (its decimal text, parse_feed_serial): `serial` is refused when it is
// older, and recorded when it is newer (the file replaced whole, durably,
// through a fresh file beside it). A missing file counts as 0, and so does
// an empty one, which only a crash leaves (said on standard error). One that
// is not a regular file (a folder, a pipe, a device), cannot be read or does
// not hold a serial is an error whose message says to remove it, so a feed
// is never judged against nothing; it is never waited on nor read past 256
// bytes; and so is whatever stands where the new record is first written.
// Any thread, any number of copies of the program at once: they take turns
// through a lock beside the record ("<file>.lock"), waiting a few seconds
// at most.
UpdateResult<void> accept_feed_serial(const std::filesystem::path& file, std::uint64_t serial);

}  // namespace update_bridge
