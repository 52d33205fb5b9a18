#include "app/desktop/model/roster_rules.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <iterator>
#include <string_view>

#include "chat/control_characters.hpp"

namespace app::desktop {
namespace {

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The low end wins when a bounds too small for the card leaves no range.

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Whether the lower-cased `name` contains `needle` (already lower-cased).
// An ASCII name lower-cases to ASCII, so it is searched in place without a
// copy; a filter with other characters can never be found in it.
bool contains_lowered(std::string_view name, const QString& needle, const std::string& ascii_needle,
                      bool needle_ascii) {
  if (is_ascii(name)) {
    if (!needle_ascii) return false;
    return std::search(name.begin(), name.end(), ascii_needle.begin(), ascii_needle.end(),
                       [](char a, char b) { return ascii_lower(a) == b; }) != name.end();
  }
  return QString::fromUtf8(name.data(), qsizetype(name.size())).toLower().contains(needle);
}

class SortedIds {
 public:
  explicit SortedIds(const std::vector<std::uint32_t>& ids) : ids_(ids) { std::sort(ids_.begin(), ids_.end()); }
  bool contains(std::uint32_t id) const { return std::binary_search(ids_.begin(), ids_.end(), id); }

 private:
  std::vector<std::uint32_t> ids_;
};

}  // namespace

RosterFilter::RosterFilter(const QString& text)
    : needle_(text.trimmed().toLower()), utf8_(needle_.toStdString()), ascii_(is_ascii(utf8_)) {}

bool RosterFilter::matches(const chat::ChatUser& member) const {
  if (needle_.isEmpty()) return true;
  if (contains_lowered(member.visible_name(), needle_, utf8_, ascii_)) return true;
  if (!member.name) return false;
  return contains_lowered(*member.name, needle_, utf8_, ascii_);
}

bool roster_filter_matches(const chat::ChatUser& member, const QString& filter) {
  return RosterFilter(filter).matches(member);
}

std::vector<std::uint32_t> filtered_user_ids(const std::vector<chat::ChatUser>& members, const QString& filter) {
  const RosterFilter f(filter);
  std::vector<std::uint32_t> ids;
  if (f.empty()) ids.reserve(members.size());
  for (const chat::ChatUser& m : members)
    if (f.matches(m)) ids.push_back(m.id);
  return ids;
}

std::optional<QString> typed_roster_filter(const QString& current, const QString& typed) {
  std::u32string points = current.toStdU32String();
  if (points.size() >= kRosterFilterLimit) return std::nullopt;
  for (char32_t c : typed.toStdU32String())
    if (!chat::is_control(c)) points.push_back(c);
  if (points.size() > kRosterFilterLimit) points.resize(kRosterFilterLimit);
  return QString::fromStdU32String(points);
}

QString without_last_character(const QString& text) {
  if (text.isEmpty()) return text;
  qsizetype cut = text.size() - 1;
  if (cut > 0 && text.at(cut).isLowSurrogate() && text.at(cut - 1).isHighSurrogate()) --cut;
  return text.left(cut);
}

RosterDiff roster_diff(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after) {
  RosterDiff diff;
  if (before == after) {
    diff.change = RosterChange::RedrawRows;
    return diff;
  }
  // Each row more or fewer is one change at least: a typed filter character
  // on a long roster is a reload, known without looking at the members.
  const std::size_t apart = before.size() > after.size() ? before.size() - after.size() : after.size() - before.size();
  if (apart > kMostAnimatedRows) {
    diff.change = RosterChange::Reload;
    return diff;
  }
  // Sorted copies answer "is it there" with less memory traffic than hash
  // sets of ten thousand ids.
  const SortedIds in_before(before);
  const SortedIds in_after(after);
  // The kept members must keep their order for rows to slide in and out.
  std::vector<std::uint32_t> kept_before, kept_after;
  for (std::uint32_t id : before)
    if (in_after.contains(id)) kept_before.push_back(id);
  for (std::uint32_t id : after)
    if (in_before.contains(id)) kept_after.push_back(id);

  if (kept_before == kept_after) {
    for (std::size_t i = 0; i < before.size(); ++i)
      if (!in_after.contains(before[i])) diff.removed.push_back(int(i));
    for (std::size_t i = 0; i < after.size(); ++i)
      if (!in_before.contains(after[i])) diff.inserted.push_back(int(i));
    const std::size_t changed = diff.removed.size() + diff.inserted.size();
    if (changed >= 1 && changed <= kMostAnimatedRows) {
      diff.change = RosterChange::Animate;
      return diff;
    }
    diff.removed.clear();
    diff.inserted.clear();
  }
  diff.change = RosterChange::Reload;
  return diff;
}

FlushDeferral flush_deferral(bool pointer_over_roster, std::optional<FlushDeferral::Clock::time_point> since,
                             FlushDeferral::Clock::time_point now) {
  if (!pointer_over_roster) return {};
  const FlushDeferral::Clock::time_point first = since.value_or(now);
  const std::chrono::duration<double> waited = now - first;
  if (waited.count() < FlushDeferral::kLongest) return {true, first};
  return {};
}

std::string presence_value(const chat::ChatUser& member) {
  const char* word = "Unknown";
  switch (member.presence_state) {
    using enum chat::PresenceState;
    case Available: word = "Available"; break;
    case Away: word = "Away"; break;
    case Busy: word = "Busy"; break;
    case InGame: word = "In Game"; break;
    case Offline: word = "Offline"; break;
    case Unknown: break;
  }
  if (!member.presence_id) return word;
  return fmt::format("{} \u00B7 #{}", word, *member.presence_id);
}

}  // namespace app::desktop
