#include "app/desktop/model/social_rules.hpp"

#include <algorithm>
#include <type_traits>

#include <fmt/format.h>

#include "app/media/media_link.hpp"
#include "chat/player_names.hpp"
#include "chat/white_space.hpp"

namespace app::desktop {

using chat::split_discriminator;

std::string describe_key(const chat::PartnerKey& key) {
  return std::visit(
      [](const auto& kind) -> std::string {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, chat::PartnerKey::Account>) {
          return fmt::format("account {}", kind.id);
        } else if constexpr (std::is_same_v<K, chat::PartnerKey::Character>) {
          return fmt::format("character {}/{}/{}/{}", kind.handle.region, kind.handle.program_id, kind.handle.realm,
                             kind.handle.id);
        } else {
          std::string named =
              fmt::format("toon {}/{}/{}/{}", kind.name.region, kind.name.program_id, kind.name.realm, kind.name.name);
          if (kind.earlier != 0) named += fmt::format(" (earlier {})", kind.earlier);
          return named;
        }
      },
      key.value);
}

std::string short_label(std::string_view name) { return std::string(split_discriminator(name)); }

std::string conversation_label(std::string_view name, std::span<const std::string> others) {
  std::string shown = short_label(name);
  // Two labels drawn alike must not read the same while they name
  // different people.
  const std::string seen = chat::drawn_form(shown);
  for (const std::string& other : others)
    if (other != name && chat::drawn_form(split_discriminator(other)) == seen) return std::string(name);
  return shown;
}

std::string whisper_failure_text(std::string_view name, std::string_view reason) {
  return fmt::format("whisper to {} failed: {}", name, reason);
}

void file_whisper(Conversations& conversations, UnreadWhispers& unread,
                  const std::optional<chat::PartnerKey>& on_screen, const chat::PartnerKey& key,
                  ConversationLine line) {
  const bool received = !line.outgoing;
  std::vector<ConversationLine>& lines = conversations[key];
  lines.push_back(std::move(line));
  if (lines.size() > kConversationLines) lines.erase(lines.begin(), lines.end() - kConversationLines);
  if (received && on_screen != key) ++unread[key];
}

std::string friend_sort_key(std::string_view name) {
  std::string key(split_discriminator(name));
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return key;
}

FriendRows friend_rows(const std::vector<chat::ChatFriend>& friends,
                       const std::vector<chat::PartnerKey>& conversation_keys) {
  FriendRows rows;
  // Thousands of conversations are looked up once per friend.
  std::vector<const chat::PartnerKey*> keys;
  keys.reserve(conversation_keys.size());
  for (const chat::PartnerKey& key : conversation_keys) keys.push_back(&key);
  const auto key_order = [](const chat::PartnerKey* a, const chat::PartnerKey* b) { return *a < *b; };
  std::sort(keys.begin(), keys.end(), key_order);
  for (std::size_t i = 0; i < friends.size(); ++i) {
    if (std::binary_search(keys.begin(), keys.end(), &friends[i].key, key_order)) continue;
    (chat::is_online(friends[i].presence_state) ? rows.online : rows.offline).push_back(i);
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
                                   [](const chat::ChatFriend& f) { return chat::is_online(f.presence_state); }));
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

const chat::ChatFriend* conversation_partner(const chat::PartnerKey& key, std::span<const chat::ChatFriend> friends) {
  for (const chat::ChatFriend& f : friends)
    if (f.key == key) return &f;
  return nullptr;
}

PartnerLook partner_look(const chat::PartnerKey& key, const chat::WhisperPartner* partner,
                         std::span<const ChannelTab> tabs, std::span<const chat::ChatFriend> friends) {
  if (const chat::ChatFriend* known = conversation_partner(key, friends)) return {known->presence_state, known->avatar};
  if (!partner || !partner->presence_id) return {};
  for (const ChannelTab& tab : tabs)
    for (const chat::ChatUser& member : tab.members)
      if (member.presence_id == partner->presence_id) return {member.presence_state, member.avatar};
  return {partner->presence_state, partner->avatar};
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

std::vector<ConversationRow> conversation_rows(std::string_view name, std::string_view mark,
                                               const std::vector<ConversationLine>& lines) {
  using Kind = ConversationRow::Kind;
  if (lines.empty())
    return {{Kind::Empty, false, std::string(name), "No messages with ", fmt::format("{} yet.", mark)}};
  std::vector<ConversationRow> rows;
  std::optional<bool> previous;
  for (const ConversationLine& line : lines) {
    if (previous != line.outgoing) {
      if (line.outgoing)
        rows.push_back({Kind::RunHeader, true, "You", "", "   " + line.time});
      else
        rows.push_back({Kind::RunHeader, false, std::string(name), "", fmt::format("{}   {}", mark, line.time)});
      previous = line.outgoing;
    }
    LineWords words = split_line(line.text);
    if (!words.text.empty()) rows.push_back({Kind::Body, line.outgoing, std::move(words.text)});
    for (std::string& link : words.media) rows.push_back({Kind::Media, line.outgoing, std::move(link)});
    if (line.failure) rows.push_back({Kind::Failure, line.outgoing, *line.failure});
  }
  return rows;
}

}  // namespace app::desktop
