#include "update_bridge/archive_extract.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "update_bridge/folder_removal.hpp"

namespace update_bridge {
namespace {

namespace fs = std::filesystem;

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

std::string unpack_failure(std::string_view detail) {
  return "The update archive could not be unpacked: " + std::string(detail) + ".";
}

// The library's own words, which may quote an entry's name.
std::string libarchive_text(archive* a) {
  const char* text = archive_error_string(a);
  return text ? shown_outside_text(text) : "unknown error";
}

// The entry's name split into its parts, without "." parts; nothing when
// the name is absolute or climbs out with "..". Example: "./bin//valtrice"
// → {"bin", "valtrice"}.
std::optional<std::vector<std::string_view>> relative_parts(std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, slash - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.push_back(part);
    start = slash + 1;
  }
  return parts;
}

// True when a link at `link_parts` pointing to `target` resolves inside the
// tree, judged on the names alone (the writer refuses to write through links,
// so no link already written can redirect it). A first check: links through
// other links are judged again on the disk (resolves_inside).
bool link_stays_inside(const std::vector<std::string_view>& link_parts, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  std::ptrdiff_t depth = std::ptrdiff_t(link_parts.size()) - 1;
  std::size_t start = 0;
  while (start <= target.size()) {
    const std::size_t slash = std::min(target.find('/', start), target.size());
    const std::string_view part = target.substr(start, slash - start);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = slash + 1;
  }
  return true;
}

// The system follows at most this many links in one name.
constexpr int kMaxLinksFollowed = 40;

// Puts the parts of `path` before the rest of the walk, each taken from
// `work` (empty and "." parts too, which are no less work to take); false,
// with nothing put, when there is not enough left.
bool push_parts_front(std::deque<std::string>& rest, std::string_view path, std::uint64_t& work) {
  const std::uint64_t count = std::uint64_t(std::count(path.begin(), path.end(), '/')) + 1;
  if (work < count) return false;
  work -= count;
  std::vector<std::string> parts;
  parts.reserve(count);
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  rest.insert(rest.begin(), parts.begin(), parts.end());
  return true;
}

fs::path under(const fs::path& root, const std::vector<std::string>& parts) {
  fs::path path = root;
  for (const std::string& part : parts) path /= part;
  return path;
}

// What following one link found.
enum class LinkEnd { Inside, Outside, TooMuchWork, Stopped };

// The work all links of an archive may take to follow: each part of a name
// taken up (an empty or "." part too), and each name looked up, n + 1 for
// one n folders deep. A release's links take a few thousand; an archive
// built to make the check slow (a thousand links each walking a chain six
// hundred folders deep and back, or thousands of links whose targets end in
// thousands of "/") would take hundreds of millions, minutes of a stop or a
// quit waiting for it.
constexpr std::uint64_t kMaxLinkWork = std::uint64_t(1) << 20;

// Whether the link at `link` (relative to `root`) leads to a place inside
// `root`, followed as the system will follow it: through the links on the
// disk, each ".." taken from where the links before it led. A name with
// nothing there yet is taken as it reads, as names are until something is
// put there. Each part taken up and each name looked up is taken from
// `work`; the walk ends when it runs out, or when `stop` is set. Example:
// with "a" → ".", "b" → "a/a/../../outside" leads two folders above `root`,
// though its name alone stays inside.
LinkEnd resolves_inside(const fs::path& root, std::string_view link, std::uint64_t& work,
                        const std::atomic<bool>* stop) {
  std::vector<std::string> at;  // the folder reached, below root
  std::deque<std::string> rest;
  if (!push_parts_front(rest, link, work)) return LinkEnd::TooMuchWork;
  int followed = 0;
  while (!rest.empty()) {
    if (stop && stop->load(std::memory_order_relaxed)) return LinkEnd::Stopped;
    std::string part = std::move(rest.front());
    rest.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (at.empty()) return LinkEnd::Outside;
      at.pop_back();
      continue;
    }
    at.push_back(std::move(part));
    if (work < at.size() + 1) return LinkEnd::TooMuchWork;
    work -= at.size() + 1;
    const fs::path here = under(root, at);
    struct stat st {};
    if (::lstat(here.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return LinkEnd::Outside;
    }
    if (!S_ISLNK(st.st_mode)) continue;
    if (++followed > kMaxLinksFollowed) return LinkEnd::Outside;
    std::string target(std::size_t(st.st_size) + 1, '\0');
    const ssize_t length = ::readlink(here.c_str(), target.data(), target.size());
    if (length <= 0 || std::size_t(length) >= target.size()) return LinkEnd::Outside;
    target.resize(std::size_t(length));
    if (target.front() == '/') return LinkEnd::Outside;
    at.pop_back();
    if (!push_parts_front(rest, target, work)) return LinkEnd::TooMuchWork;
  }
  return LinkEnd::Inside;
}

// The mode an entry is written with: the usual ones, whatever the archive
// says, so that no archive leaves the installation open to other users
// (a folder every user may write lets any of them replace the program the
// updater starts) or closed to its owner; the writer then narrows them by
// the user's umask, as for any file the user makes.
mode_t installed_mode(mode_t type, mode_t archived) {
  if (type == AE_IFREG) return (archived & 0111) != 0 ? 0755 : 0644;
  return 0755;
}

class Extraction {
 public:
  Extraction(const fs::path& destination, const ExtractLimits& limits, const ExtractControl& control,
             std::uint64_t input_size)
      : destination_(destination), limits_(limits), control_(control), input_size_(input_size) {}

  UpdateResult<void> run(archive* reader) {
    Writer writer(archive_write_disk_new(), archive_write_free);
    if (!writer) return update_failure(unpack_failure("out of memory"));
    // No owners, and modes under the umask (no ARCHIVE_EXTRACT_PERM); the
    // names are checked here, and the writer on top refuses to write
    // through a link or to follow "..".
    archive_write_disk_set_options(
        writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    std::uint64_t entries = 0;
    while (true) {
      // Entries without data (folders, links) never reach the check in
      // copy_data.
      if (stopped()) return cancelled();
      archive_entry* entry = nullptr;
      const int status = archive_read_next_header(reader, &entry);
      if (status == ARCHIVE_EOF) break;
      if (status < ARCHIVE_WARN) return update_failure(unpack_failure(libarchive_text(reader)));
      if (++entries > limits_.max_entries) return update_failure(unpack_failure("it has too many entries"));
      if (auto checked = place_entry(entry); !checked) return checked;
      if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
        return update_failure(unpack_failure(libarchive_text(writer.get())));
      }
      if (archive_entry_size(entry) > 0) {
        if (auto copied = copy_data(reader, writer.get()); !copied) return copied;
      }
      if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
        return update_failure(unpack_failure(libarchive_text(writer.get())));
      }
      report(reader);
    }
    if (archive_write_close(writer.get()) < ARCHIVE_WARN) {
      return update_failure(unpack_failure(libarchive_text(writer.get())));
    }
    if (auto checked = check_links(); !checked) return checked;
    if (auto whole = check_whole(); !whole) return whole;
    if (control_.progress) control_.progress(1.0);
    return {};
  }

 private:
  // Checks one entry and points it at its place under the destination.
  UpdateResult<void> place_entry(archive_entry* entry) {
    const char* raw_name = archive_entry_pathname(entry);
    const std::string_view name = raw_name ? raw_name : "";
    const auto parts = relative_parts(name);
    if (!parts) {
      return update_failure("The update archive has an entry outside its folder: " + shown_outside_text(name));
    }
    if (archive_entry_hardlink(entry) != nullptr) {
      return update_failure("The update archive has a hard link: " + shown_outside_text(name));
    }
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (parts->empty() || !link_stays_inside(*parts, target ? target : "")) {
        return update_failure("The update archive has a link out of its folder: " + shown_outside_text(name));
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return update_failure("The update archive has a special file: " + shown_outside_text(name));
    }
    if (parts->empty() && type != AE_IFDIR) {
      return update_failure("The update archive has an entry without a name.");
    }
    std::string inside;
    for (std::string_view part : *parts) {
      if (!inside.empty()) inside += '/';
      inside += part;
    }
    archive_entry_copy_pathname(entry, (destination_.string() + '/' + inside).c_str());
    if (type == AE_IFLNK) links_.push_back(inside);
    archive_entry_set_perm(entry, installed_mode(type, archive_entry_perm(entry)));
    std::uint64_t size = 0;
    if (type == AE_IFREG) {
      // The size the file will have, holes and all: an entry that stores
      // only some of its blocks still makes a file of its whole size.
      const std::int64_t declared = archive_entry_size(entry);
      if (declared < 0 || std::uint64_t(declared) > limits_.max_bytes - std::min(declared_, limits_.max_bytes)) {
        return update_failure(unpack_failure("it is larger than allowed"));
      }
      size = std::uint64_t(declared);
      declared_ += size;
    }
    // A later entry of the same name takes the place of an earlier one.
    if (!inside.empty()) {
      const auto [at, added] = expected_at_.try_emplace(inside, expected_.size());
      if (added) expected_.push_back({inside, {}});
      expected_[at->second].second = {type, size};
    }
    return {};
  }

  // Everything the archive holds must be in place at the end, each entry of
  // its kind and each file of its size: an entry that went missing, or a
  // file cut short, after it was written (another program at work on the
  // folder) makes a version that would start and then fail. The first one
  // of the archive that is not is named.
  UpdateResult<void> check_whole() const {
    for (const auto& [inside, what] : expected_) {
      if (stopped()) return cancelled();
      struct stat st {};
      const fs::path path = destination_ / inside;
      if (::lstat(path.c_str(), &st) != 0 || mode_t(st.st_mode & S_IFMT) != what.type) {
        return update_failure(unpack_failure(shown_outside_text(inside) + " is missing"));
      }
      if (what.type == AE_IFREG && std::uint64_t(st.st_size) != what.size) {
        return update_failure(unpack_failure(shown_outside_text(inside) + " is not whole"));
      }
    }
    return {};
  }

  // Judged on names alone, a chain of links ("a" → ".", then "b" → "a/..")
  // could still lead out, also to a place that does not exist yet; once
  // everything is written, each link must resolve inside the folder on the
  // disk as well.
  UpdateResult<void> check_links() const {
    std::uint64_t work = kMaxLinkWork;
    for (const std::string& link : links_) {
      switch (resolves_inside(destination_, link, work, control_.stop)) {
        case LinkEnd::Inside: break;
        case LinkEnd::Outside: return update_failure("The update archive has a link out of its folder: " + link);
        case LinkEnd::TooMuchWork: return update_failure(unpack_failure("its links take too long to follow"));
        case LinkEnd::Stopped: return cancelled();
      }
    }
    return {};
  }

  UpdateResult<void> copy_data(archive* reader, archive* writer) {
    while (true) {
      if (stopped()) return cancelled();
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      const int status = archive_read_data_block(reader, &block, &size, &offset);
      if (status == ARCHIVE_EOF) return {};
      if (status < ARCHIVE_WARN) return update_failure(unpack_failure(libarchive_text(reader)));
      written_ += size;
      if (written_ > limits_.max_bytes) return update_failure(unpack_failure("it is larger than allowed"));
      if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN) {
        return update_failure(unpack_failure(libarchive_text(writer)));
      }
      report(reader);
    }
  }

  bool stopped() const { return control_.stop && control_.stop->load(); }
  static UpdateResult<void> cancelled() { return update_failure("The update was cancelled."); }

  void report(archive* reader) {
    if (!control_.progress || input_size_ == 0) return;
    const double share = std::min(1.0, double(archive_filter_bytes(reader, -1)) / double(input_size_));
    if (share - reported_ >= 0.01) {
      reported_ = share;
      control_.progress(share);
    }
  }

  struct Expected {
    mode_t type;
    std::uint64_t size;
  };

  fs::path destination_;
  const ExtractLimits& limits_;
  const ExtractControl& control_;
  std::uint64_t input_size_;
  std::uint64_t written_ = 0;
  std::uint64_t declared_ = 0;
  double reported_ = 0;
  std::vector<std::string> links_;
  // Each name once, in the archive's order.
  std::vector<std::pair<std::string, Expected>> expected_;
  std::unordered_map<std::string, std::size_t> expected_at_;
};

using SupportFilter = int (*)(archive*);

// The compressions this libarchive reads with its own code: gzip, xz,
// bzip2 and zstd, each unless it was built without that library, when it
// would hand the data to a program found in PATH (its support call says so,
// and has registered it by then: so each is tried once on a reader of its
// own). Every other compression is a program too, which an archive's first
// bytes alone would choose.
const std::vector<SupportFilter>& own_filters() {
  static const std::vector<SupportFilter> filters = [] {
    std::vector<SupportFilter> out;
    for (const SupportFilter filter : {archive_read_support_filter_gzip, archive_read_support_filter_xz,
                                       archive_read_support_filter_bzip2, archive_read_support_filter_zstd}) {
      Reader probe(archive_read_new(), archive_read_free);
      if (probe && filter(probe.get()) == ARCHIVE_OK) out.push_back(filter);
    }
    return out;
  }();
  return filters;
}

// A reader of tar, plain or in one of those compressions; an archive in
// any other is refused as unreadable.
Reader new_reader() {
  Reader reader(archive_read_new(), archive_read_free);
  if (!reader) return reader;
  for (const SupportFilter filter : own_filters()) filter(reader.get());
  archive_read_support_format_tar(reader.get());
  return reader;
}

// Gives every folder under `root`, then `root`, `mode`. The writer makes
// the folders the archive does not list (a file's parents) 0777 under the
// umask, and the tree must not be left open to other users (with umask 000,
// any of them could replace the program the updater starts).
UpdateResult<void> set_folder_modes(const fs::path& root, mode_t mode) {
  std::error_code ec;
  // The walk follows no link.
  for (fs::recursive_directory_iterator walk(root, ec); !ec && walk != fs::recursive_directory_iterator();
       walk.increment(ec)) {
    if (walk->is_directory(ec) && !walk->is_symlink(ec) && ::chmod(walk->path().c_str(), mode) != 0) {
      ec.assign(errno, std::generic_category());
    }
  }
  if (ec || ::chmod(root.c_str(), mode) != 0) return update_failure(unpack_failure("its folders could not be closed"));
  return {};
}

// The process's umask as the system tells it without changing it (a
// change, even for a moment, would be every thread's); none when it does
// not tell.
std::optional<mode_t> current_umask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0) return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return std::nullopt;
}

// Makes the fresh destination and runs `open` then the extraction; removes
// the destination again on any failure.
template <class Open>
UpdateResult<void> extract_with(const fs::path& destination, const ExtractLimits& limits, const ExtractControl& control,
                                std::uint64_t input_size, Open open) {
  // A umask that takes any right from the owner makes folders the program
  // cannot enter or programs it cannot start, and the writer's failure
  // would say neither why nor what to change.
  if (const auto mask = current_umask(); mask && (*mask & 0700) != 0) {
    return update_failure(fmt::format(
        "The update cannot be unpacked while the umask ({:04o}) takes rights from the owner of the files it makes: "
        "start Valtrice with a umask such as 022 or 077, and try again.",
        unsigned(*mask)));
  }
  // Made 0755 under the umask: that is the mode every folder ends with. It
  // is closed to everyone else while it is written, so that no other user
  // can put anything in a folder before it gets its mode.
  struct stat made {};
  if (::mkdir(destination.c_str(), 0755) != 0 || ::lstat(destination.c_str(), &made) != 0) {
    return update_failure(unpack_failure("its folder could not be created"));
  }
  const mode_t folder_mode = made.st_mode & 0777;
  std::error_code ec;
  // The writer checks every part of the full name for links, so the
  // destination itself is given by its real name.
  const fs::path real = fs::canonical(destination, ec);
  UpdateResult<void> result;
  Reader reader = new_reader();
  if (ec || ::chmod(destination.c_str(), 0700) != 0) {
    result = update_failure(unpack_failure("its folder could not be found"));
  } else if (!reader) {
    result = update_failure(unpack_failure("out of memory"));
  } else if (open(reader.get()) != ARCHIVE_OK) {
    result = update_failure(unpack_failure(libarchive_text(reader.get())));
  } else {
    result = Extraction(real, limits, control, input_size).run(reader.get());
  }
  if (result) result = set_folder_modes(real, folder_mode);
  // A stop comes when the program quits: what was written stays, as after
  // a crash, for the next start to remove, rather than hold the quit for as
  // long as a large tree takes to remove.
  const bool stopped = control.stop && control.stop->load();
  if (!result && !stopped) remove_folder(destination);
  return result;
}

}  // namespace

UpdateResult<void> extract_archive(const fs::path& archive, const fs::path& destination, const ExtractLimits& limits,
                                   const ExtractControl& control) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(archive, ec);
  return extract_with(destination, limits, control, ec ? 0 : size, [&](struct archive* reader) {
    return archive_read_open_filename(reader, archive.c_str(), 64 * 1024);
  });
}

UpdateResult<void> extract_archive(std::span<const std::uint8_t> archive, const fs::path& destination,
                                   const ExtractLimits& limits, const ExtractControl& control) {
  return extract_with(destination, limits, control, archive.size(), [&](struct archive* reader) {
    return archive_read_open_memory(reader, archive.data(), archive.size());
  });
}

}  // namespace update_bridge
