#include "app/desktop/model/conversation_titles.hpp"

#include <algorithm>

#include "app/desktop/model/social_rules.hpp"
#include "chat/player_names.hpp"

namespace app::desktop {

namespace {

std::string short_form_of(const std::string& name) { return chat::drawn_form(short_label(name)); }

}  // namespace

const std::string* ConversationTitles::name_of(const chat::PartnerKey& key) const {
  if (const auto listed = friend_names_.find(key); listed != friend_names_.end()) return &listed->second.front();
  if (const auto partner = partners_.find(key); partner != partners_.end()) return &partner->second;
  return nullptr;
}

ConversationTitle ConversationTitles::titled(const chat::PartnerKey& key, const std::string& name) const {
  ConversationTitle t;
  t.name = name;
  t.short_form = short_form_of(name);
  // Another name drawn the same without its number, other than this
  // conversation's own (its partner's and its friend's): the whole name
  // tells them apart. Only this conversation's few own names are passed
  // over, so the walk ends within a few names however many share the form.
  bool whole = false;
  if (const auto names = names_by_form_.find(t.short_form); names != names_by_form_.end()) {
    const auto partner = partners_.find(key);
    const auto listed = friend_names_.find(key);
    for (const auto& [other, count] : names->second) {
      if (other == name) continue;
      std::size_t own = partner != partners_.end() && partner->second == other ? 1 : 0;
      if (listed != friend_names_.end())
        own += std::size_t(std::count(listed->second.begin(), listed->second.end(), other));
      if (count > own) {
        whole = true;
        break;
      }
    }
  }
  t.title = whole ? name : short_label(name);
  // Whoever had the name in an earlier connection is told apart from
  // whoever has the same name now.
  if (earlier_.contains(key)) {
    if (const auto names = names_by_form_.find(t.short_form); names != names_by_form_.end()) {
      const auto same = names->second.find(name);
      const auto partner = partners_.find(key);
      const std::size_t own = partner != partners_.end() && partner->second == name ? 1 : 0;
      t.earlier = same != names->second.end() && same->second > own;
    }
  }
  if (t.earlier) t.title += kEarlierMark;
  t.not_a_friend = !friend_names_.contains(key);
  if (t.not_a_friend) t.title += kNotAFriendMark;
  return t;
}

void ConversationTitles::retitle(const chat::PartnerKey& key) {
  const auto before = titles_.find(key);
  const std::string* name = name_of(key);
  const bool row = has_row_.contains(key);
  if (before != titles_.end()) {
    for (auto* index : {&keys_by_form_, &friend_keys_by_form_, &earlier_keys_by_form_}) {
      const auto by_form = index->find(before->second.short_form);
      if (by_form == index->end()) continue;
      by_form->second.erase(key);
      if (by_form->second.empty()) index->erase(by_form);
    }
    if (row) rows_.erase({before->second.title, key});
  }
  if (!name || !partners_.contains(key)) {
    if (before != titles_.end()) titles_.erase(before);
    return;
  }
  ConversationTitle now = titled(key, *name);
  (friend_names_.contains(key) ? friend_keys_by_form_ : keys_by_form_)[now.short_form].insert(key);
  if (earlier_.contains(key)) earlier_keys_by_form_[now.short_form].insert(key);
  if (row) rows_.insert({now.title, key});
  titles_.insert_or_assign(key, std::move(now));
}

void ConversationTitles::count_name(const std::string& name, int by) {
  const std::string form = short_form_of(name);
  auto& names = names_by_form_[form];
  const std::size_t distinct_before = names.size();
  if (by > 0) {
    ++names[name];
  } else if (const auto counted = names.find(name); counted != names.end() && --counted->second == 0) {
    names.erase(counted);
  }
  const bool distinct_changed = names.size() != distinct_before;
  if (names.empty()) names_by_form_.erase(form);
  names_changed(form, distinct_changed, distinct_before);
}

void ConversationTitles::names_changed(const std::string& form, bool distinct_changed, std::size_t distinct_before) {
  const auto names = names_by_form_.find(form);
  const std::size_t distinct_after = names == names_by_form_.end() ? 0 : names->second.size();
  // A stranger's own name is the only one of its form it passes over, so
  // its whole name shows exactly while two names have the form: only a
  // change between one name and two retitles them all. A friend's
  // conversation passes over her partner's name too, so hers are looked
  // at after every change (a few: friends are few).
  std::vector<chat::PartnerKey> again;
  if (const auto listed = friend_keys_by_form_.find(form); listed != friend_keys_by_form_.end())
    again.assign(listed->second.begin(), listed->second.end());
  // One from an earlier connection is marked while its very name is
  // another's too (a few: such names are few).
  if (const auto earlier = earlier_keys_by_form_.find(form); earlier != earlier_keys_by_form_.end())
    again.insert(again.end(), earlier->second.begin(), earlier->second.end());
  if (distinct_changed && (distinct_before <= 1) != (distinct_after <= 1)) {
    if (const auto keys = keys_by_form_.find(form); keys != keys_by_form_.end())
      again.insert(again.end(), keys->second.begin(), keys->second.end());
  }
  for (const chat::PartnerKey& key : again) retitle(key);
}

void ConversationTitles::set_partner(const chat::PartnerKey& key, const std::string& name) {
  auto [partner, inserted] = partners_.try_emplace(key, name);
  if (!inserted) {
    if (partner->second == name) return;
    const std::string old = std::exchange(partner->second, name);
    count_name(old, -1);
  }
  count_name(name, +1);
  retitle(key);
}

void ConversationTitles::add_row(const chat::PartnerKey& key) {
  if (!has_row_.insert(key).second) return;
  if (const auto known = titles_.find(key); known != titles_.end()) rows_.insert({known->second.title, key});
}

void ConversationTitles::set_earlier(const chat::PartnerKey& key) {
  if (earlier_.insert(key).second) retitle(key);
}

void ConversationTitles::remove(const chat::PartnerKey& key) {
  const auto partner = partners_.find(key);
  if (partner == partners_.end()) {
    has_row_.erase(key);
    earlier_.erase(key);
    return;
  }
  const std::string name = std::move(partner->second);
  partners_.erase(partner);
  // Without a partner its title and row go; then its name no longer counts.
  retitle(key);
  has_row_.erase(key);
  earlier_.erase(key);
  count_name(name, -1);
}

void ConversationTitles::set_friends(const std::vector<chat::ChatFriend>& friends) {
  std::vector<std::pair<chat::PartnerKey, std::string>> now;
  now.reserve(friends.size());
  for (const chat::ChatFriend& f : friends) now.emplace_back(f.key, f.name);
  // Presence changes leave the names as they were.
  if (now == friends_) return;
  for (const auto& [key, name] : friends_) {
    auto& names = names_by_form_[short_form_of(name)];
    if (const auto counted = names.find(name); counted != names.end() && --counted->second == 0) names.erase(counted);
  }
  std::erase_if(names_by_form_, [](const auto& entry) { return entry.second.empty(); });
  friends_ = std::move(now);
  friend_names_.clear();
  for (const auto& [key, name] : friends_) {
    friend_names_[key].push_back(name);
    ++names_by_form_[short_form_of(name)][name];
  }
  // Every title may read otherwise now.
  std::vector<chat::PartnerKey> keys;
  keys.reserve(partners_.size());
  for (const auto& [key, name] : partners_) keys.push_back(key);
  for (const chat::PartnerKey& key : keys) retitle(key);
}

void ConversationTitles::clear() { *this = ConversationTitles(); }

std::string ConversationTitles::title(const chat::PartnerKey& key) const {
  if (const auto known = titles_.find(key); known != titles_.end()) return known->second.title;
  const std::string* name = name_of(key);
  return titled(key, name ? *name : std::string()).title;
}

bool ConversationTitles::not_a_friend(const chat::PartnerKey& key) const {
  if (const auto known = titles_.find(key); known != titles_.end()) return known->second.not_a_friend;
  const std::string* name = name_of(key);
  return titled(key, name ? *name : std::string()).not_a_friend;
}

std::string_view ConversationTitles::marks(const chat::PartnerKey& key) const {
  ConversationTitle worked_out;
  const ConversationTitle* t = nullptr;
  if (const auto known = titles_.find(key); known != titles_.end()) {
    t = &known->second;
  } else {
    const std::string* name = name_of(key);
    worked_out = titled(key, name ? *name : std::string());
    t = &worked_out;
  }
  if (!t->not_a_friend) return t->earlier ? kEarlierMark : std::string_view();
  return t->earlier ? kEarlierNotAFriendMark : kNotAFriendMark;
}

std::vector<chat::PartnerKey> ConversationTitles::rows() const {
  std::vector<chat::PartnerKey> keys;
  keys.reserve(rows_.size());
  for (const auto& [title, key] : rows_) keys.push_back(key);
  return keys;
}

}  // namespace app::desktop
