#include "update_bridge/update_feed.hpp"

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace update_bridge {
namespace {

using nlohmann::json;

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Writes `text` beside `file` and renames it over it, the text on the disk
// before the rename and the rename on the disk before returning, so that a
// crash leaves the old record or the new one, whole. False when it could
// not be written; nothing is left beside the file then.
bool write_durably(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::path temporary = file;
  temporary += ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool written = true;
  for (std::size_t done = 0; written && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += std::size_t(n);
  }
  written = written && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || std::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename is in the folder's own data. A file system that cannot sync
  // a folder has still renamed the record whole.
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::uint32_t number_of(std::string_view digits) {
  std::uint32_t n = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return n;
}

std::string bad_feed(std::string_view what) { return "The update feed is not valid: " + std::string(what) + "."; }

// An optional text member: absent or null gives nothing, a text gives the
// text, anything else is an error.
UpdateResult<std::optional<std::string>> optional_text(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return update_failure(bad_feed(std::string("\"") + key + "\" is not a text"));
  return std::optional<std::string>(it->get<std::string>());
}

UpdateResult<std::string> required_text(const json& object, const char* key) {
  auto text = optional_text(object, key);
  if (!text) return std::unexpected(text.error());
  if (!*text || (*text)->empty()) return update_failure(bad_feed(std::string("\"") + key + "\" is missing"));
  return std::move(**text);
}

UpdateResult<FeedEnclosure> read_enclosure(const json& object) {
  if (!object.is_object()) return update_failure(bad_feed("an enclosure is not an object"));
  FeedEnclosure out;
  auto url = required_text(object, "url");
  if (!url) return std::unexpected(url.error());
  if (!is_https_address(*url)) return update_failure(bad_feed("an archive address is not https"));
  out.url = std::move(*url);
  auto platform = required_text(object, "platform");
  if (!platform) return std::unexpected(platform.error());
  out.platform = std::move(*platform);
  const auto length = object.find("length");
  if (length == object.end() || !length->is_number_unsigned() || length->get<std::uint64_t>() == 0) {
    return update_failure(bad_feed("an archive length is not a positive whole number"));
  }
  out.length = length->get<std::uint64_t>();
  auto signature_text = required_text(object, "ed25519_signature");
  if (!signature_text) return std::unexpected(signature_text.error());
  auto signature = parse_signature(*signature_text);
  if (!signature) return update_failure(bad_feed("an archive signature is not 64 bytes of base64"));
  out.signature = *signature;
  return out;
}

UpdateResult<FeedItem> read_item(const json& object) {
  if (!object.is_object()) return update_failure(bad_feed("an item is not an object"));
  FeedItem item;
  auto version = required_text(object, "version");
  if (!version) return std::unexpected(version.error());
  if (!valid_version(*version)) return update_failure(bad_feed("a version is not dotted numbers"));
  item.version = std::move(*version);
  auto display = optional_text(object, "display_version");
  auto title = optional_text(object, "title");
  auto description = optional_text(object, "description");
  auto format = optional_text(object, "description_format");
  auto notes_url = optional_text(object, "release_notes_url");
  auto notes_hash = optional_text(object, "release_notes_sha256");
  for (const auto* field : {&display, &title, &description, &format, &notes_url, &notes_hash}) {
    if (!*field) return std::unexpected(field->error());
  }
  item.display_version = display->value_or(item.version);
  item.title = std::move(*title);
  item.description = std::move(*description);
  item.description_format = std::move(*format);
  if (*notes_url && !is_https_address(**notes_url)) {
    return update_failure(bad_feed("a release-notes address is not https"));
  }
  item.release_notes_url = std::move(*notes_url);
  if (*notes_hash) {
    item.release_notes_sha256 = parse_sha256_hex(**notes_hash);
    if (!item.release_notes_sha256)
      return update_failure(bad_feed("a release-notes hash is not 64 hexadecimal digits"));
  }
  const auto enclosure = object.find("enclosure");
  if (enclosure == object.end()) return update_failure(bad_feed("an item has no enclosure"));
  auto read = read_enclosure(*enclosure);
  if (!read) return std::unexpected(read.error());
  item.enclosure = std::move(*read);
  return item;
}

}  // namespace

bool valid_version(std::string_view version) {
  const auto parts = split_dots(version);
  if (parts.size() > 4) return false;
  for (std::string_view part : parts) {
    if (part.empty() || part.size() > 9) return false;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
    }
  }
  return true;
}

int compare_versions(std::string_view a, std::string_view b) {
  const auto pa = split_dots(a);
  const auto pb = split_dots(b);
  for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    const std::uint32_t x = i < pa.size() ? number_of(pa[i]) : 0;
    const std::uint32_t y = i < pb.size() ? number_of(pb[i]) : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool is_https_address(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  const char host_start = url[kScheme.size()];
  return host_start != '/' && host_start != '?' && host_start != '#';
}

UpdateResult<Feed> parse_feed(std::string_view bytes) {
  if (bytes.size() > kMaxFeedBytes) return update_failure(bad_feed("it is larger than 1 MiB"));
  const json document = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return update_failure(bad_feed("it is not JSON"));
  if (!document.is_object()) return update_failure(bad_feed("it is not a JSON object"));
  const auto items = document.find("items");
  if (items == document.end() || !items->is_array()) return update_failure(bad_feed("it has no item list"));
  Feed feed;
  const auto serial = document.find("serial");
  if (serial == document.end() || !serial->is_number_unsigned() || serial->get<std::uint64_t>() == 0) {
    return update_failure(bad_feed("its serial is not a positive whole number"));
  }
  feed.serial = serial->get<std::uint64_t>();
  for (const json& item : *items) {
    auto read = read_item(item);
    if (!read) return std::unexpected(read.error());
    feed.items.push_back(std::move(*read));
  }
  return feed;
}

UpdateResult<Feed> read_signed_feed(std::span<const std::uint8_t> bytes, std::string_view signature_base64,
                                    const Ed25519PublicKey& key) {
  auto signature = parse_signature(signature_base64);
  if (!signature || !ed25519_verify(key, bytes, *signature)) {
    return update_failure("The update feed's signature is not valid.");
  }
  return parse_feed(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<FeedItem> newest_update(const Feed& feed, std::string_view running, std::string_view platform) {
  const FeedItem* best = nullptr;
  for (const FeedItem& item : feed.items) {
    if (item.enclosure.platform != platform) continue;
    if (compare_versions(item.version, running) <= 0) continue;
    if (best == nullptr || compare_versions(item.version, best->version) > 0) best = &item;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

UpdateResult<void> accept_feed_serial(const std::filesystem::path& file, std::uint64_t serial) {
  const auto unreadable = [&] {
    return update_failure("The record of the newest update feed (" + file.string() + ") cannot be read.");
  };
  std::error_code ec;
  std::uint64_t newest = 0;
  if (std::filesystem::exists(file, ec)) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) return unreadable();
    std::string digits = text.str();
    // A line end or spaces after the number, as an editor or a shell leaves
    // them, are no reason to stop updating.
    while (!digits.empty() && std::string_view(" \t\r\n").find(digits.back()) != std::string_view::npos) {
      digits.pop_back();
    }
    if (digits.empty()) {
      // What a crash while it was written could leave before it was written
      // durably: blocking every update until someone deletes it would be
      // worse than judging this one feed against none.
      std::fprintf(stderr, "valtrice: the record of the newest update feed (%s) is empty; no feed counts as seen\n",
                   file.c_str());
    } else {
      const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), newest);
      if (failed != std::errc() || end != digits.data() + digits.size()) return unreadable();
    }
  } else if (ec) {
    return unreadable();
  }
  if (serial < newest) {
    return update_failure("The update service sent an older update feed than one it sent before.");
  }
  if (serial == newest) return {};
  if (!write_durably(file, std::to_string(serial))) {
    return update_failure("The record of the newest update feed cannot be written.");
  }
  return {};
}

}  // namespace update_bridge
