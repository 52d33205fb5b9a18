/*
 * Builds one connected world on top of the defaults that ServerWorld's own initializers give,
 * filling lists that start empty. The entries refer to each other by number: the presence update
 * uses the handles 0x10005 and 0x50004 of the presence fields, and accounts 5 and 6 own friend
 * toons and also appear as friends. Change such a number in both places.
 */
#include "server_world.hpp"

namespace peers {

namespace model = native::model;

ServerWorld default_world() {
  ServerWorld w;
  for (int i = 0; i < 2; ++i) {
    model::CacheStreamItem item;
    item.publication_time = 1700000000 + i;
    item.content_handle.fill(static_cast<std::uint8_t>(0x40 + i));
    w.cache_items.items.push_back(item);
  }
  // Has to follow the loop bound above, since nothing derives it from the list.
  w.cache_items.total_items = 2;
  // The second member has a nameless status ahead of the named one, so position alone does not
  // find the name.
  w.members = {
      {model::MembershipKind::Join, 101, 8, 0, {records::name_status({1, 0x5332, 1, "alice"})}},
      {model::MembershipKind::Join,
       102,
       9,
       0,
       {records::MemberStatus{.tag = 2}, records::name_status({2, 0x5332, 3, "bob"})}},
  };
  w.presence_fields.entries = {{0x10005, 1, {0}, std::uint16_t{4}}, {0x50004, 4, {9}, std::nullopt}};
  // The eight data bytes split by handle: four for 0x10005, whose size is fixed at 4, then four
  // for 0x50004, whose length comes from the sizes list {4}.
  w.presence_update = {8, 0, {0x00, 0x00, 0x03, 0xE9, 0x01, 0x00, 'A', 'L'}, {}, {0x10005, 0x50004}, {4}, true};
  w.friend_toons = {{5, 0x5332, model::ProfileAddress{1, 55}, {1, 0x5332, 1, "Artanis"}},
                    {5, 0x5332, std::nullopt, {1, 0x5332, 2, "Fenix"}},
                    {6, 0x5332, std::nullopt, {2, 0x5332, 1, "Zeratul"}}};
  w.toon_clubs = {records::club_entry({9, "Koprulu", 1, 2, false}), records::club_entry({10, "Mar Sara", 3, 4, true})};
  // Club 11 is missing from toon_clubs, which keeps the two lists distinguishable.
  w.known_clubs = {{9, "Koprulu", 1, 2, false}, {10, "Mar Sara", 3, 4, true}, {11, "Korhal", 5, 6, false}};
  w.friends = {
      {model::FriendOperation::Add,
       records::FriendRecord::Container::Account,
       model::FriendAccount{5},
       "Artanis#1",
       records::PersonName{"Ar", "Tanis"},
       model::ProfileAddress{1, 55},
       "templar",
       {}},
      {model::FriendOperation::Add,
       records::FriendRecord::Container::Character,
       model::FriendCharacter{0x5332, 1, 1, 4242},
       "Fenix",
       {},
       {},
       {},
       {}},
      {model::FriendOperation::Modify,
       records::FriendRecord::Container::Bare,
       model::FriendAccount{6},
       {},
       {},
       {},
       {},
       {}},
      {model::FriendOperation::Remove,
       records::FriendRecord::Container::Account,
       model::FriendAccount{7},
       {},
       {},
       {},
       {},
       {}},
  };
  w.blocked = {{8, "Mengsk", records::PersonName{"Arcturus", "Mengsk"}, 1}};
  return w;
}

}  // namespace peers
