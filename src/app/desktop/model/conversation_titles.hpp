#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chat/chat_friend.hpp"
#include "chat/whisper_partner.hpp"

// The names whisper conversations are shown by, and the order of their
// rows, kept up to date as partners and friends change. A conversation
// shows the short label of whom it is with (a friend's listed name, else
// the name its last line gave), or the whole name when another
// conversation or friend draws the same without the number (names as
// chat::drawn_form gives them). Everybody who is not on the friends list
// is marked " (not a friend)": whether a name could be taken for a
// friend's is for the reader's fonts and eyes, not for Unicode's tables,
// to tell. The rows stand in the byte order of their titles, then of their
// keys.
//
// A change costs what the names it touches cost, not what the number of
// conversations does: ten thousand strangers with one more whispering
// recompute one title. Only a changed friends list looks at every
// conversation again. Main thread only, like the social model.
namespace app::desktop {

// What follows the name of everybody who is not on the friends list.
inline constexpr std::string_view kNotAFriendMark = " (not a friend)";
// What follows the name of a conversation under a character's name from an
// earlier connection (whoever had the name then), where another
// conversation or a friend has the same name now; before kNotAFriendMark.
inline constexpr std::string_view kEarlierMark = " (earlier)";
inline constexpr std::string_view kEarlierNotAFriendMark = " (earlier) (not a friend)";
static_assert(kEarlierNotAFriendMark.substr(0, kEarlierMark.size()) == kEarlierMark &&
              kEarlierNotAFriendMark.substr(kEarlierMark.size()) == kNotAFriendMark);

// How a conversation's name is compared and shown.
struct ConversationTitle {
  std::string name;           // a friend's listed name, else the partner's
  std::string short_form;     // the name without its number, as drawn
  std::string title;          // what the row and the conversation show
  bool earlier = false;       // the title's marks begin with kEarlierMark
  bool not_a_friend = false;  // the title ends with kNotAFriendMark
};

class ConversationTitles {
 public:
  // The partner of `key` is called `name` (new, or renamed by a later line).
  void set_partner(const chat::PartnerKey& key, const std::string& name);
  // The conversation `key` has its first line: it gets a row.
  void add_row(const chat::PartnerKey& key);
  // The conversation `key` is no more (it became another's): its partner
  // and its row go.
  void remove(const chat::PartnerKey& key);
  // The conversation `key` is under a character's name from an earlier
  // connection: marked so while another has its name.
  void set_earlier(const chat::PartnerKey& key);
  // The friends list as the last friends event gave it.
  void set_friends(const std::vector<chat::ChatFriend>& friends);
  // Forgets every conversation and friend.
  void clear();

  // The title of `key`; one the titles do not know is worked out on the
  // spot.
  std::string title(const chat::PartnerKey& key) const;
  // Whether the title of `key` ends with kNotAFriendMark.
  bool not_a_friend(const chat::PartnerKey& key) const;
  // The marks that end the title of `key`: none, kNotAFriendMark, or
  // kEarlierNotAFriendMark.
  std::string_view marks(const chat::PartnerKey& key) const;
  // The rows' keys, by title.
  std::vector<chat::PartnerKey> rows() const;

 private:
  // The name `key` is shown by: its friend's, else its partner's.
  const std::string* name_of(const chat::PartnerKey& key) const;
  // How often each name is in use, by the name without its number as
  // drawn: the partners' and the friends' names.
  void count_name(const std::string& name, int by);
  // Works the title of `key` out again, moving its row.
  void retitle(const chat::PartnerKey& key);
  // After a name was counted in or out under `form`: the titles drawn so
  // are worked out again when another name could now be told apart from
  // theirs, or no longer.
  void names_changed(const std::string& form, bool distinct_names_changed, std::size_t distinct_before);
  ConversationTitle titled(const chat::PartnerKey& key, const std::string& name) const;

  std::map<chat::PartnerKey, std::string> partners_;
  // The friends' names by key, in list order (the first names the key).
  std::map<chat::PartnerKey, std::vector<std::string>> friend_names_;
  std::vector<std::pair<chat::PartnerKey, std::string>> friends_;
  std::map<std::string, std::map<std::string, std::size_t>> names_by_form_;
  std::map<chat::PartnerKey, ConversationTitle> titles_;
  // The conversations whose name draws so without a number: strangers',
  // and friends'.
  std::map<std::string, std::set<chat::PartnerKey>> keys_by_form_;
  std::map<std::string, std::set<chat::PartnerKey>> friend_keys_by_form_;
  // The conversations under a name from an earlier connection, and the
  // same by the form of their names.
  std::set<chat::PartnerKey> earlier_;
  std::map<std::string, std::set<chat::PartnerKey>> earlier_keys_by_form_;
  std::set<chat::PartnerKey> has_row_;
  std::set<std::pair<std::string, chat::PartnerKey>> rows_;
};

}  // namespace app::desktop
