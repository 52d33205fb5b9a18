#pragma once

#include <QPointer>
#include <QString>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/connection/client_command.hpp"
#include "app/connection/signed_in_account.hpp"
#include "app/desktop/connection/connection_controller.hpp"
#include "app/desktop/controls/deferred_redraw.hpp"
#include "app/desktop/controls/held_lines.hpp"
#include "app/desktop/controls/window_actions.hpp"
#include "app/desktop/model/change_dispatcher.hpp"
#include "app/desktop/overlays/overlay_controller.hpp"
#include "app/desktop/media/media_cache.hpp"
#include "app/desktop/media/media_download.hpp"
#include "app/desktop/model/social_change.hpp"
#include "app/desktop/model/social_rules.hpp"
#include "app/desktop/model/borrow_cell.hpp"
#include "app/desktop/model/receive_time.hpp"
#include "app/desktop/controls/piece.hpp"
#include "app/desktop/controls/resources.hpp"
#include "app/platform/image_view.hpp"
#include "app/platform/label.hpp"
#include "app/platform/scroll_view.hpp"
#include "app/platform/text_field.hpp"
#include "app/platform/view.hpp"

namespace app::desktop {

class ChatWindowModel;
class ModalWindow;
class OverlayController;
class PointerButton;

// One laid-out entry of the friends list: a group header, a sub-header or
// a row, with where it goes (group, height, gap, whether it stays when its
// group folds). Its view is made while it is in view or near it, and let
// go when it scrolls far away: a list of ten thousand conversations holds
// views for the few dozen rows around what shows.
struct SocialItem {
  enum class Kind : std::uint8_t { WhispersHeader, WhisperRow, FriendsHeader, OnlineHeader, OfflineHeader, FriendRow };
  QPointer<platform::View> view;
  SocialSlot slot;
  Kind kind = Kind::FriendRow;
  // A whisper row's index into the whisper rows' keys; a friend row's into
  // the friends list.
  std::size_t index = 0;
};
// A group header's disclosure glyph and its group.
struct SocialGlyph {
  QPointer<platform::Label> label;
  int group = 0;
};

// The friends panel and the friends button's badge: owns the list with its
// folding group headers, the conversation face and the slide between them,
// and draws what the social model's changes say of friends and whispers.
// What the panel shows is the chat model's; the panel opens and closes as
// an overlay, and its buttons' actions end here. Main thread only.
class SocialController : public ChangeListener {
 public:
  // `actions` receives the rows' and headers' clicks; `window` tells whether
  // the window is built, as a field takes the focus only then; the social
  // model's answers go to `changes`, whispers to `commands`; `clock`
  // stamps a whisper given up before it is sent; the rest is what the rows
  // and conversations draw with.
  SocialController(WindowActions& actions, ChatWindowModel& model, ChangeDispatcher& changes, const AppAssets& assets,
                   BorrowCell<Portraits>& portraits, media::Shared& media,
                   const std::unique_ptr<media::Downloader>& downloader, const Piece<ModalWindow>& window,
                   OverlayController& overlays, ConnectionController& connection, connection::CommandSender& commands,
                   const TimeFormatter& clock);

  // The panel, hidden, over `content`: the list page and the conversation
  // page side by side on the track that slides.
  void build_friends_panel(WindowActions& actions, OverlayController& overlays, platform::View* content);
  // The friends button, with its badge of friends online, at the end of
  // the composer's row in `chrome` (the chat chrome).
  void build_friends_button(platform::View* chrome);

  // Every answer of the social model reaches the panel and the badge.
  void social_changed(const SocialChanges& changes) override { apply(changes, panel_shown()); }
  // Draws what the changes since the last redraw touched of the list, the
  // open conversation and the badge, each once. The event pump calls it
  // once it has applied every waiting event; it also runs at the end of the
  // event loop's turn.
  void finish_redraws() { redraw_.run(); }
  // Whether the panel is on screen (its closing included).
  bool panel_shown() const;

  // ---- What the panel's buttons do (social_actions.cpp) ----
  // Opens the panel on its list, drawn afresh, unless another panel is up;
  // closes it when it is open.
  void toggle_friends();
  void close_friends();
  // Shows the conversation with `partner`, its unread count cleared.
  void open_conversation(const chat::WhisperPartner& partner);
  // The conversation of the whisper row `row` (its tag), or of the friend
  // whose row `row` is.
  void open_whisper(const platform::View* row);
  void message_friend(const platform::View* row);
  void close_conversation();
  // Sends what the model makes of the field's text (the whisper to the
  // open conversation's partner); the text stays until the network thread
  // has taken it. A whisper nobody can be told to be the partner of is
  // filed as failed at once.
  void send_conversation_message();
  // A sign-in starts: the blocked accounts the last session reported go;
  // its friends stay until it is known whose sign-in it is.
  void sign_in_starting();
  // The login page opened: whoever signs in on it may be another account.
  void login_page_opened();
  // The sign-in is `account`'s (none: the service did not say): the friends
  // and blocked accounts of the account before are emptied and redrawn
  // unless it is the same (SocialModel::signed_in_as), and the lines held
  // for it in the message field go. True when they went: it may be another
  // account's sign-in.
  bool signed_in_as(const std::optional<connection::SignedInAccount>& account);
  // Forgets the account's friends, blocked accounts, groups, whispers,
  // invitations and what was typed to them (a sign-out).
  void forget_account();
  // Forgets what this session learnt of groups and public channels, so that
  // the next one starts afresh. Called with the chat state's reset.
  void reset_group_state();

  // Redraws what `changes` touch on the panel and the badge, each once, with
  // the other changes of this turn (`finish_redraws`); an opened
  // conversation is drawn from its end at once, takes the field's focus and
  // slides in. `panel_shown`: the panel is on screen (its closing included).
  void apply(const SocialChanges& changes, bool panel_shown);

  // Rebuilds the list (whisper rows by title, then friends online and
  // offline) and keeps the reader's distance from its top; views are made
  // for the items in view only.
  void render_friends();
  // Makes the views of the items in view or near it, and lets go of those
  // far from it. Called as the list scrolls or is laid out.
  void show_items_in_view();
  // The online count and the friends button's badge.
  void update_friends_online_count();
  // Lays the list's items out, folded groups hidden; `animated` slides them.
  void animate_social_group(bool animated);
  // One group header (tag 0 Whispers, 1 Friends) `width` wide; its glyph
  // is recorded for the layout.
  PointerButton* build_social_group_header(const QString& title, std::size_t count, int tag, double width);
  // Folds or unfolds the group of header `tag`, sliding the items.
  void toggle_social_group(int tag);
  // Rebuilds the open conversation: partner, lines with their run headers,
  // media previews. Scrolled to its end `from_the_end` (a conversation just
  // opened) or when the reader was at the end (within 4 points); else the
  // reader stays the same distance below its top.
  void render_conversation(bool from_the_end = false);
  // Slides the panel to its conversation face or back to its list.
  void slide_social_panel(bool to_conversation);
  // The panel opens on its list: a slide under way stops there.
  void show_list_face();
  // The conversation of whisper row `row`; none past the rows.
  std::optional<chat::PartnerKey> whisper_row_key(int row) const;
  // The name the conversation with `key` is shown by (short, unless
  // another conversation or a friend would show the same) as the window
  // draws it, apart from the mark that follows it, which every place that
  // names the partner shows whole however long the name (empty for a
  // friend).
  struct ShownTitle {
    QString name;
    QString mark;
  };
  ShownTitle shown_title(const chat::PartnerKey& key) const;
  // How the partner of the conversation with `key` shows: presence state
  // and portrait, each when known.
  PartnerLook partner_look(const chat::PartnerKey& key) const;

  Piece<platform::ScrollView> friends_list{"friends list"};
  Piece<platform::View> friends_list_pane{"friends list pane"};
  Piece<platform::View> friends_detail_pane{"friends detail pane"};
  Piece<platform::View> friends_track{"friends track"};
  Piece<platform::Label> friends_count{"friends count"};
  Piece<platform::Label> friends_online_badge{"friends online badge"};

  Piece<platform::ImageView> conversation_portrait{"conversation portrait"};
  Piece<platform::Label> conversation_name{"conversation name"};
  Piece<platform::Label> conversation_status{"conversation status"};
  Piece<platform::ImageView> conversation_status_icon{"conversation status icon"};
  Piece<platform::ScrollView> conversation_scroll{"conversation scroll"};
  Piece<platform::TextField> conversation_input{"conversation input"};

  // The conversation keys in the order of the whisper rows; a whisper
  // row's tag indexes it.
  BorrowCell<std::vector<chat::PartnerKey>> whisper_row_keys{"whisper row keys"};
  // What the last render laid out, top down, and its group glyphs.
  BorrowCell<std::vector<SocialItem>> social_items{"social items"};
  BorrowCell<std::vector<SocialGlyph>> social_group_glyphs{"social group glyphs"};
  // "No Battle.net friends found." in the current list, if it says so.
  QPointer<platform::Label> friends_empty_label;
  // Whispers (0) and Friends (1) folded; kept across renders and closing.
  std::array<bool, 2> collapsed_social_groups{false, false};

 private:
  platform::View* build_conversation_page(WindowActions& actions);
  // The view of one item of the list as the last render laid it out.
  platform::View* build_item(const SocialItem& item, double width);

  // What the last render listed: the friends as they were, their rows, and
  // where each item goes.
  std::vector<chat::ChatFriend> listed_friends_;
  FriendRows listed_rows_;
  SocialLayout listed_layout_;
  bool showing_items_ = false;
  // What waits for the redraw.
  // The lines held in the message field, each with its conversation.
  HeldLines<chat::PartnerKey> held_lines_;
  bool held_friends_ = false;
  bool held_count_ = false;
  bool held_conversation_ = false;
  void draw_held();
  WindowActions& actions_;
  ChatWindowModel& model_;
  ChangeDispatcher& changes_;
  const AppAssets& assets_;
  BorrowCell<Portraits>& portraits_;
  media::Shared& media_;
  const std::unique_ptr<media::Downloader>& downloader_;
  const Piece<ModalWindow>& window_;
  OverlayController& overlays_;
  ConnectionController& connection_;
  connection::CommandSender& commands_;
  const TimeFormatter& clock_;
  DeferredRedraw redraw_{actions_, [this] { draw_held(); }};
};

}  // namespace app::desktop
