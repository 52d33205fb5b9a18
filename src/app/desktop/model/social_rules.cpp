#include "app/desktop/model/social_rules.hpp"

#include <algorithm>

#include "app/media/media_link.hpp"
#include "chat/player_names.hpp"
#include "chat/white_space.hpp"

namespace app::desktop {

using chat::equal_ignoring_ascii_case;
using chat::split_discriminator;

std::string short_label(std::string_view name) { return std::string(split_discriminator(name)); }

std::string conversation_label(std::string_view key, std::span<const std::string> names) {
  std::string shown = short_label(key);
  for (const std::string& other : names)
    if (other != key && split_discriminator(other) == shown) return std::string(key);
  return shown;
}

std::string file_whisper(Conversations& conversations, UnreadWhispers& unread,
                         const std::optional<std::string>& on_screen, std::string_view peer, ConversationLine line) {
  std::string key(peer);
  const bool received = !line.outgoing;
  std::vector<ConversationLine>& lines = conversations[key];
  lines.push_back(std::move(line));
  if (lines.size() > kConversationLines) lines.erase(lines.begin(), lines.end() - kConversationLines);
  if (received && on_screen != key) ++unread[key];
  return key;
}

bool is_online(std::uint8_t presence_state) { return presence_state <= 3; }

std::string friend_sort_key(std::string_view name) {
  std::string key(split_discriminator(name));
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return key;
}

FriendRows friend_rows(const std::vector<chat::ChatFriend>& friends,
                       const std::vector<std::string>& conversation_keys) {
  FriendRows rows;
  for (std::size_t i = 0; i < friends.size(); ++i) {
    if (std::find(conversation_keys.begin(), conversation_keys.end(), friends[i].name) != conversation_keys.end())
      continue;
    (is_online(friends[i].presence_state) ? rows.online : rows.offline).push_back(i);
  }
  auto by_key = [&](std::vector<std::size_t>& group) {
    std::vector<std::string> keys(friends.size());
    for (std::size_t i : group) keys[i] = friend_sort_key(friends[i].name);
    std::stable_sort(group.begin(), group.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  };
  by_key(rows.online);
  by_key(rows.offline);
  return rows;
}

std::size_t online_count(const std::vector<chat::ChatFriend>& friends) {
  return std::size_t(std::count_if(friends.begin(), friends.end(),
                                   [](const chat::ChatFriend& f) { return is_online(f.presence_state); }));
}

std::string badge_text(std::uint64_t count) { return std::to_string(std::min<std::uint64_t>(count, 99)); }

std::string whisper_preview(const std::vector<ConversationLine>& lines) {
  if (lines.empty()) return "No messages";
  const ConversationLine& last = lines.back();
  return last.outgoing ? "You: " + last.text : last.text;
}

SocialLayout layout_social_items(std::span<const SocialSlot> items, const std::array<bool, 2>& collapsed,
                                 double visible_height) {
  auto shown = [&](const SocialSlot& item) {
    const bool folded = (item.group == kWhispersGroup || item.group == kFriendsGroup) && collapsed[item.group];
    return item.always_visible || !folded;
  };
  double height = 8;
  for (const SocialSlot& item : items)
    if (shown(item)) height += item.height + item.gap;
  SocialLayout layout{std::max(height, visible_height), {}};
  double y = layout.document_height - 4;
  for (const SocialSlot& item : items) {
    if (!shown(item)) {
      layout.origins.push_back(std::nullopt);
      continue;
    }
    y -= item.height + item.gap;
    layout.origins.push_back(y);
  }
  return layout;
}

std::vector<SocialSlot> social_slots(std::size_t conversations, const FriendRows& rows) {
  std::vector<SocialSlot> places;
  if (conversations > 0) {
    places.push_back({kGroupHeaderHeight, 0, kWhispersGroup, true});
    for (std::size_t i = 0; i < conversations; ++i) places.push_back({kRowHeight, i == 0 ? 8.0 : 0.0, kWhispersGroup});
  }
  places.push_back({kGroupHeaderHeight, conversations > 0 ? 16.0 : 0.0, kFriendsGroup, true});
  for (const std::vector<std::size_t>* group : {&rows.online, &rows.offline}) {
    if (group->empty()) continue;
    places.push_back({kSubHeaderHeight, 8, kFriendsGroup});
    for (std::size_t i = 0; i < group->size(); ++i) places.push_back({kRowHeight, 0, kFriendsGroup});
  }
  return places;
}

const chat::ChatUser* find_user_by_name(std::string_view name, std::span<const chat::ChatUser> users) {
  for (const chat::ChatUser& user : users) {
    if (equal_ignoring_ascii_case(user.visible_name(), name)) return &user;
    if (user.name && equal_ignoring_ascii_case(split_discriminator(*user.name), name)) return &user;
  }
  return nullptr;
}

chat::WhisperTarget whisper_target(std::string_view key, const std::optional<chat::WhisperTarget>& sender,
                                   std::span<const ChannelTab> tabs, std::span<const chat::ChatFriend> friends) {
  // The conversation is this friend's own.
  if (const chat::ChatFriend* partner = conversation_partner(key, friends)) return partner->target;
  // A reply answers whoever wrote, not a namesake found by name.
  if (sender) return *sender;
  for (const ChannelTab& tab : tabs) {
    const chat::ChatUser* member = find_user_by_name(key, tab.members);
    if (!member) continue;
    if (member->presence_id) return chat::WhisperTarget::Presence{*member->presence_id};
    break;
  }
  for (const chat::ChatFriend& f : friends) {
    if (equal_ignoring_ascii_case(f.name, key) || equal_ignoring_ascii_case(split_discriminator(f.name), key) ||
        equal_ignoring_ascii_case(chat::first_word(chat::trim_white_space(f.name)), key))
      return f.target;
  }
  return chat::WhisperTarget::Name{std::string(key)};
}

const chat::ChatFriend* conversation_partner(std::string_view key, std::span<const chat::ChatFriend> friends) {
  for (const chat::ChatFriend& f : friends)
    if (f.name == key) return &f;
  return nullptr;
}

LineWords split_line(std::string_view text) {
  LineWords out;
  for (std::string_view rest = chat::trim_white_space(text); !rest.empty();) {
    const std::string_view word = chat::first_word(rest);
    if (media::is_media_link(word)) {
      out.media.emplace_back(word);
    } else {
      if (!out.text.empty()) out.text += ' ';
      out.text += word;
    }
    rest = chat::trim_white_space(rest.substr(word.size()));
  }
  return out;
}

std::vector<ConversationRow> conversation_rows(std::string_view label, const std::vector<ConversationLine>& lines) {
  using Kind = ConversationRow::Kind;
  if (lines.empty()) return {{Kind::Empty, false, "No messages with " + std::string(label) + " yet."}};
  std::vector<ConversationRow> rows;
  std::optional<bool> previous;
  for (const ConversationLine& line : lines) {
    if (previous != line.outgoing) {
      const std::string side = line.outgoing ? std::string("You") : std::string(label);
      rows.push_back({Kind::RunHeader, line.outgoing, side + "   " + line.time});
      previous = line.outgoing;
    }
    LineWords words = split_line(line.text);
    if (!words.text.empty()) rows.push_back({Kind::Body, line.outgoing, std::move(words.text)});
    for (std::string& link : words.media) rows.push_back({Kind::Media, line.outgoing, std::move(link)});
  }
  return rows;
}

}  // namespace app::desktop
