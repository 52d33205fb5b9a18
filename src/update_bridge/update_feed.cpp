#include "update_bridge/update_feed.hpp"

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "update_bridge/file_lock.hpp"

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

std::string cannot_write(const std::filesystem::path& file, int error) {
  return "The record of the newest update feed (" + shown_outside_text(file.string()) + ") cannot be written (" +
         std::strerror(error) + ").";
}

// Writes `text` beside `file` and renames it over it, the text on the disk
// before the rename and the rename on the disk before returning, so that a
// crash leaves the old record or the new one, whole. A failure says why;
// nothing is left beside the file then. The caller holds the record's lock,
// so no other copy writes beside it at the same time.
UpdateResult<void> write_durably(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::path temporary = file;
  temporary += ".new";
  // Made afresh, never opened where it stands: whatever is there (a crash's
  // leftover, or a link someone put there to have the record written
  // through it) is removed, not written into.
  constexpr int kFresh = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(temporary.c_str(), kFresh, 0644);
  if (fd < 0 && errno == EEXIST) {
    if (::unlink(temporary.c_str()) != 0) {
      // A folder, or something its owner may not remove: only the user can
      // tell what it is, and every check stops at it until it goes.
      return update_failure("The record of the newest update feed cannot be written while " +
                            shown_outside_text(temporary.string()) + " is in its way (" + std::strerror(errno) +
                            "): remove it, and check again.");
    }
    fd = ::open(temporary.c_str(), kFresh, 0644);
  }
  if (fd < 0) return update_failure(cannot_write(file, errno));
  int error = 0;
  for (std::size_t done = 0; error == 0 && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : EIO;
    if (n > 0) done += std::size_t(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temporary.c_str(), file.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return update_failure(cannot_write(file, error));
  }
  // The rename is in the folder's own data. A file system that cannot sync
  // a folder has still renamed the record whole.
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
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

std::optional<std::uint64_t> parse_feed_serial(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return 0;
  text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  std::uint64_t serial = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), serial);
  if (failed != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return serial;
}

namespace {

// The longest record read: a serial's twenty digits, with room for what an
// editor may put around them.
constexpr std::size_t kMaxRecordBytes = 256;

// What is wrong with the record, and what to do about it.
std::string record_failure(const std::filesystem::path& file, const std::string& what) {
  return "The record of the newest update feed (" + shown_outside_text(file.string()) + ") " + what +
         ": remove it, and Valtrice keeps a new one at its next check.";
}

// Another copy may be writing the record at the same moment; its write
// takes a moment, a disk under load some seconds.
constexpr std::chrono::seconds kRecordPatience{10};

std::string cannot_read(const std::filesystem::path& file, int error) {
  return record_failure(file, std::string("cannot be read (") + std::strerror(error) + ")");
}

// The record's text, none when there is no record; a failure when it is not
// a regular file of at most kMaxRecordBytes that can be read. Only a regular
// file is opened: a pipe would wait for a writer, a device (or a link to
// /dev/zero) would never end.
UpdateResult<std::optional<std::string>> read_record(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return update_failure(cannot_read(file, errno));
  }
  if (!S_ISREG(st.st_mode)) return update_failure(record_failure(file, "is not a file"));
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return update_failure(cannot_read(file, errno));
  std::string text(kMaxRecordBytes + 1, '\0');
  std::size_t done = 0;
  int error = 0;
  // Checked again on what was opened: it may have been swapped since.
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  while (regular && done < text.size()) {
    const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    done += std::size_t(n);
  }
  ::close(fd);
  if (!regular) return update_failure(record_failure(file, "is not a file"));
  if (error != 0) return update_failure(cannot_read(file, error));
  if (done > kMaxRecordBytes) return update_failure(record_failure(file, "does not hold a serial"));
  text.resize(done);
  return std::optional<std::string>(std::move(text));
}

}  // namespace

UpdateResult<void> accept_feed_serial(const std::filesystem::path& file, std::uint64_t serial) {
  // Read, compared and written under one lock: two copies checking at once
  // would otherwise write over each other's new record, or write back an
  // older serial than the other one just recorded.
  std::filesystem::path lock_file = file;
  lock_file += ".lock";
  const auto lock = FileLock::take(lock_file, kRecordPatience);
  if (!lock && lock.error().held_elsewhere) {
    return update_failure("Another copy of Valtrice is still recording the update feed it read: check again.");
  }
  if (!lock) {
    return update_failure("The lock of the record of the newest update feed (" +
                          shown_outside_text(lock_file.string()) + ") cannot be used (" +
                          (lock.error().error == ENOTSUP ? std::string("it is not a file")
                                                         : std::string(std::strerror(lock.error().error))) +
                          "): remove it, and check again.");
  }
  auto record = read_record(file);
  if (!record) return std::unexpected(record.error());
  std::uint64_t newest = 0;
  if (*record) {
    const auto read = parse_feed_serial(**record);
    if (!read) return update_failure(record_failure(file, "does not hold a serial"));
    newest = *read;
    if (newest == 0) {
      // What a crash while it was written could leave before it was
      // written durably: blocking every update until someone deletes it
      // would be worse than judging this one feed against none.
      std::fprintf(stderr,
                   "valtrice: the record of the newest update feed (%s) holds no serial; no feed counts as seen\n",
                   file.c_str());
    }
  }
  if (serial < newest) {
    return update_failure("The update service sent an older update feed than one it sent before.");
  }
  if (serial == newest) return {};
  return write_durably(file, std::to_string(serial));
}

}  // namespace update_bridge
