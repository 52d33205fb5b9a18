#pragma once

#include <QString>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "app/platform/text_field.hpp"

namespace app::desktop {

// The lines held in one field that several conversations share (the
// composer the channel tabs, the message field the whisper conversations),
// each kept with the conversation it was typed for: a held line never shows
// in the field while another conversation does, so no Return sends it
// there. `Key` names a conversation and compares with ==. Main thread only.
// Example: a line held in General's composer goes aside as another tab
// becomes current, leaving the composer empty, and comes back, held, when
// General is current again.
template <class Key>
class HeldLines {
 public:
  // `field` shows `key`'s conversation from now on (none: no conversation).
  // A line it holds for the one it showed goes aside with that one; the
  // line kept for `key` comes back held once the field is empty as its
  // conversation shows (a line the user began meanwhile stays as it is).
  void show(platform::TextField& field, const std::optional<Key>& key) {
    if (key == shown_) return;
    if (shown_ && field.holds_line()) {
      keep(*shown_, field.text());
      field.set_text(QString());
    }
    shown_ = key;
    if (!key || !field.text().isEmpty()) return;
    const auto kept = find(*key);
    if (kept == lines_.end()) return;
    field.set_text(kept->second);
    field.hold_line();
    lines_.erase(kept);
  }
  // The conversation the field shows is now named `key` (a tab joined
  // under another key than it asked for): what the field holds stays.
  void rename_shown(const std::optional<Key>& key) { shown_ = key; }
  // The conversation `from` is now named `to`: its line, held in the field
  // or kept aside, goes with it, so none waits under `from` for whoever
  // takes that name next (a line kept for `to` already stays, in place of
  // `from`'s).
  void rekey(const Key& from, const Key& to) {
    if (shown_ == from) shown_ = to;
    const auto kept = find(from);
    if (kept == lines_.end()) return;
    if (find(to) != lines_.end()) {
      lines_.erase(kept);
    } else {
      kept->first = to;
    }
  }
  // Only the lines of conversations `stays` answers true for are kept.
  template <class Stays>
  void keep_only(Stays stays) {
    std::erase_if(lines_, [&](const std::pair<Key, QString>& line) { return !stays(line.first); });
  }
  void forget_all() { lines_.clear(); }

 private:
  using Lines = std::vector<std::pair<Key, QString>>;
  typename Lines::iterator find(const Key& key) {
    return std::find_if(lines_.begin(), lines_.end(), [&](const auto& line) { return line.first == key; });
  }
  void keep(const Key& key, QString line) {
    if (const auto kept = find(key); kept != lines_.end()) {
      kept->second = std::move(line);
    } else {
      lines_.emplace_back(key, std::move(line));
    }
  }

  std::optional<Key> shown_;
  Lines lines_;
};

}  // namespace app::desktop
