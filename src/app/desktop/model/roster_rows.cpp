#include "app/desktop/model/roster_rows.hpp"

#include <algorithm>
#include <unordered_map>

namespace app::desktop {
namespace {

// Past this many rows coming and going the table reloads instead.
bool too_many(const RosterRowChanges& rows) { return rows.removed.size() + rows.inserted.size() > kMostAnimatedRows; }

}  // namespace

ShownMembers shown_members_of(const std::vector<chat::ChatUser>& members, const RosterFilter& filter) {
  ShownMembers out;
  if (filter.empty()) {
    out.positions.reserve(members.size());
    out.ids.reserve(members.size());
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!filter.empty() && !filter.matches(members[i])) continue;
    out.positions.push_back(std::uint32_t(i));
    out.ids.push_back(members[i].id);
  }
  return out;
}

std::optional<MemberIds> member_ids_of(const std::vector<chat::ChatUser>& members) {
  MemberIds ids;
  ids.reserve(members.size());
  for (const chat::ChatUser& member : members)
    if (!ids.insert(member.id).second) return std::nullopt;
  return ids;
}

std::optional<MemberListChange> member_list_change(const std::vector<chat::ChatUser>& before, const ShownMembers& shown,
                                                   const MemberIds& ids, const std::vector<chat::ChatUser>& after,
                                                   const RosterFilter& filter) {
  MemberListChange out;
  RosterRowChanges& rows = out.rows;
  // A member of the old list passed over before the new list reached it:
  // it left, unless the new list names it later (its name changed and it
  // moved down).
  struct Passed {
    std::uint32_t id = 0;
    std::size_t at = 0;  // its place in the old list
    int row = -1;        // its row in the old shown list, -1 when not shown
  };
  std::vector<Passed> passed;
  std::unordered_map<std::uint32_t, std::size_t> passed_at;
  std::unordered_set<std::uint32_t> came;
  bool moved = false;

  const auto passes = [&](const chat::ChatUser& member) { return filter.empty() || filter.matches(member); };
  const auto show = [&](std::size_t at, std::uint32_t id) {
    out.shown.positions.push_back(std::uint32_t(at));
    out.shown.ids.push_back(id);
    return int(out.shown.ids.size() - 1);
  };

  // About as many rows as before: the vectors grow once, not by doubling.
  out.shown.positions.reserve(shown.positions.size() + 32);
  out.shown.ids.reserve(shown.ids.size() + 32);
  const std::size_t old_count = before.size(), new_count = after.size(), shown_count = shown.positions.size();
  std::size_t i = 0, j = 0, k = 0;  // old member, new member, old shown row
  // Whether the old member at `i` was shown, moving `k` past it.
  const auto old_row = [&](std::size_t at) {
    if (k < shown_count && shown.positions[k] == at) return int(k++);
    return -1;
  };
  while (i < old_count || j < new_count) {
    // Most of a new list is the old one: a member in the same place who
    // reads as before keeps its row, and the filter need not be asked.
    while (i < old_count && j < new_count && before[i].id == after[j].id && before[i] == after[j]) {
      if (k < shown_count && shown.positions[k] == i) {
        ++k;
        out.shown.positions.push_back(std::uint32_t(j));
        out.shown.ids.push_back(after[j].id);
      }
      ++i, ++j;
    }
    if (i == old_count && j == new_count) break;
    if (i < old_count && j < new_count && before[i].id == after[j].id) {
      // The same member in the same place: only a member that reads
      // otherwise is asked the filter again.
      const int was = old_row(i);
      const bool same = before[i] == after[j];
      const bool now = same ? was >= 0 : passes(after[j]);
      if (was >= 0 && now) {
        const int row = show(j, after[j].id);
        if (!same) rows.updated.push_back(row);
      } else if (was >= 0) {
        rows.removed.push_back(was);
      } else if (now) {
        rows.inserted.push_back(show(j, after[j].id));
      }
      ++i, ++j;
      continue;
    }
    if (j < new_count && !ids.contains(after[j].id)) {
      if (!came.insert(after[j].id).second) return std::nullopt;
      out.came.push_back(after[j].id);
      if (passes(after[j])) rows.inserted.push_back(show(j, after[j].id));
      ++j;
      continue;
    }
    if (j < new_count) {
      if (const auto it = passed_at.find(after[j].id); it != passed_at.end()) {
        // A member passed over above comes back lower down: kept, moved
        // (or the members between moved up past it).
        Passed& member = passed[it->second];
        passed_at.erase(it);
        moved = true;
        const bool same = before[member.at] == after[j];
        if (passes(after[j])) {
          const int row = show(j, after[j].id);
          if (member.row >= 0) {
            if (!same) rows.updated.push_back(row);
          } else {
            rows.inserted.push_back(row);
          }
        } else if (member.row >= 0) {
          rows.removed.push_back(member.row);
        }
        member.row = -2;  // settled
        ++j;
        continue;
      }
      // Named by the old list yet neither here nor passed over: named
      // twice in the new one once the old list is used up.
      if (i == old_count) return std::nullopt;
    }
    // The old member here is not the new list's next: passed over for now.
    passed_at.emplace(before[i].id, passed.size());
    passed.push_back({before[i].id, i, old_row(i)});
    ++i;
  }
  for (const Passed& member : passed) {
    if (member.row == -2) continue;
    out.gone.push_back(member.id);
    if (member.row >= 0) rows.removed.push_back(member.row);
  }
  std::sort(rows.removed.begin(), rows.removed.end());
  if (moved) {
    // A kept member changed place: the rows move one by one only when the
    // members shown before and after still keep their order.
    RosterRowChanges exact = row_changes_of(shown.ids, out.shown.ids);
    if (!exact.reload) exact.updated = std::move(rows.updated);
    rows = std::move(exact);
  } else if (too_many(rows)) {
    rows = {.reload = true};
  }
  return out;
}

RosterRowChanges filtered_row_changes(const ShownMembers& before, const ShownMembers& after) {
  RosterRowChanges rows;
  const std::vector<std::uint32_t>& a = before.positions;
  const std::vector<std::uint32_t>& b = after.positions;
  // A typed character on a long roster hides far more than 24 rows: known
  // from the counts alone.
  const std::size_t apart = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (apart > kMostAnimatedRows) return {.reload = true};
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      ++i, ++j;
    } else if (j == b.size() || (i < a.size() && a[i] < b[j])) {
      rows.removed.push_back(int(i++));
    } else {
      rows.inserted.push_back(int(j++));
    }
    if (too_many(rows)) return {.reload = true};
  }
  return rows;
}

RosterRowChanges row_changes_of(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after) {
  RosterRowChanges rows;
  RosterDiff diff = roster_diff(before, after);
  switch (diff.change) {
    case RosterChange::Reload: rows.reload = true; return rows;
    case RosterChange::RedrawRows: break;
    case RosterChange::Animate:
      rows.removed = std::move(diff.removed);
      rows.inserted = std::move(diff.inserted);
      break;
  }
  // Every kept row redraws.
  std::size_t next = 0;
  for (std::size_t row = 0; row < after.size(); ++row) {
    if (next < rows.inserted.size() && rows.inserted[next] == int(row)) {
      ++next;
      continue;
    }
    rows.updated.push_back(int(row));
  }
  return rows;
}

}  // namespace app::desktop
