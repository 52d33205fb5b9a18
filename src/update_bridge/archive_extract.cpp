#include "update_bridge/archive_extract.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace update_bridge {
namespace {

namespace fs = std::filesystem;

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

std::string unpack_failure(std::string_view detail) {
  return "The update archive could not be unpacked: " + std::string(detail) + ".";
}

std::string libarchive_text(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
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
// so no link already written can redirect it).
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

class Extraction {
 public:
  Extraction(const fs::path& destination, const ExtractLimits& limits, const ExtractControl& control,
             std::uint64_t input_size)
      : destination_(destination), limits_(limits), control_(control), input_size_(input_size) {}

  UpdateResult<void> run(archive* reader) {
    Writer writer(archive_write_disk_new(), archive_write_free);
    if (!writer) return update_failure(unpack_failure("out of memory"));
    // No owners; the names are checked here, and the writer on top refuses
    // to write through a link or to follow "..".
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    std::uint64_t entries = 0;
    while (true) {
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
    if (control_.progress) control_.progress(1.0);
    return {};
  }

 private:
  // Checks one entry and points it at its place under the destination.
  UpdateResult<void> place_entry(archive_entry* entry) {
    const char* raw_name = archive_entry_pathname(entry);
    const std::string_view name = raw_name ? raw_name : "";
    const auto parts = relative_parts(name);
    if (!parts) return update_failure("The update archive has an entry outside its folder: " + std::string(name));
    if (archive_entry_hardlink(entry) != nullptr) {
      return update_failure("The update archive has a hard link: " + std::string(name));
    }
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (parts->empty() || !link_stays_inside(*parts, target ? target : "")) {
        return update_failure("The update archive has a link out of its folder: " + std::string(name));
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return update_failure("The update archive has a special file: " + std::string(name));
    }
    if (parts->empty() && type != AE_IFDIR) {
      return update_failure("The update archive has an entry without a name.");
    }
    std::string target = destination_.string();
    for (std::string_view part : *parts) {
      target += '/';
      target += part;
    }
    archive_entry_copy_pathname(entry, target.c_str());
    if (type == AE_IFLNK) links_.push_back(target);
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    if (type == AE_IFREG) {
      const std::int64_t size = archive_entry_size(entry);
      if (size < 0 || std::uint64_t(size) > limits_.max_bytes - std::min(written_, limits_.max_bytes)) {
        return update_failure(unpack_failure("it is larger than allowed"));
      }
    }
    return {};
  }

  // Judged on names alone, a chain of links ("a" → ".", then "b" → "a/..")
  // could still lead out; once everything is written, each link must
  // resolve inside the folder on the disk as well.
  UpdateResult<void> check_links() const {
    for (const std::string& link : links_) {
      std::error_code ec;
      const fs::path resolved = fs::weakly_canonical(link, ec);
      const auto [end, rest] =
          std::mismatch(destination_.begin(), destination_.end(), resolved.begin(), resolved.end());
      if (ec || end != destination_.end()) {
        return update_failure("The update archive has a link out of its folder: " +
                              link.substr(std::min(link.size(), destination_.string().size() + 1)));
      }
    }
    return {};
  }

  UpdateResult<void> copy_data(archive* reader, archive* writer) {
    while (true) {
      if (control_.stop && control_.stop->load()) return update_failure("The update was cancelled.");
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

  void report(archive* reader) {
    if (!control_.progress || input_size_ == 0) return;
    const double share = std::min(1.0, double(archive_filter_bytes(reader, -1)) / double(input_size_));
    if (share - reported_ >= 0.01) {
      reported_ = share;
      control_.progress(share);
    }
  }

  fs::path destination_;
  const ExtractLimits& limits_;
  const ExtractControl& control_;
  std::uint64_t input_size_;
  std::uint64_t written_ = 0;
  double reported_ = 0;
  std::vector<std::string> links_;
};

Reader new_reader() {
  Reader reader(archive_read_new(), archive_read_free);
  if (reader) {
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_tar(reader.get());
  }
  return reader;
}

// Makes the fresh destination and runs `open` then the extraction; removes
// the destination again on any failure.
template <class Open>
UpdateResult<void> extract_with(const fs::path& destination, const ExtractLimits& limits, const ExtractControl& control,
                                std::uint64_t input_size, Open open) {
  std::error_code ec;
  if (!fs::create_directory(destination, ec) || ec) {
    return update_failure(unpack_failure("its folder could not be created"));
  }
  // The writer checks every part of the full name for links, so the
  // destination itself is given by its real name.
  const fs::path real = fs::canonical(destination, ec);
  UpdateResult<void> result;
  Reader reader = new_reader();
  if (ec) {
    result = update_failure(unpack_failure("its folder could not be found"));
  } else if (!reader) {
    result = update_failure(unpack_failure("out of memory"));
  } else if (open(reader.get()) != ARCHIVE_OK) {
    result = update_failure(unpack_failure(libarchive_text(reader.get())));
  } else {
    result = Extraction(real, limits, control, input_size).run(reader.get());
  }
  if (!result) fs::remove_all(destination, ec);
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
