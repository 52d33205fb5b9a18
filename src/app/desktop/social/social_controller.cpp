#include "app/desktop/social/social_controller.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/model/every_kind.hpp"

#include <cmath>
#include <utility>
#include <variant>

#include "app/desktop/controls/animation_helpers.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/platform/animation.hpp"
#include "app/platform/box.hpp"
#include "chat/player_names.hpp"

namespace app::desktop {

namespace {

// The track's two faces.
constexpr double kListFace = 0;
constexpr double kConversationFace = -400;
// The slide paints the track behind both pages so nothing shows through.
const platform::Color kSlideBackground{0.004, 0.026, 0.058, 0.985};

}  // namespace

SocialController::SocialController(WindowActions& actions, ChatWindowModel& model, ChangeDispatcher& changes,
                                   const AppAssets& assets, BorrowCell<Portraits>& portraits, media::Shared& media,
                                   const std::unique_ptr<media::Downloader>& downloader,
                                   const Piece<ModalWindow>& window, OverlayController& overlays,
                                   ConnectionController& connection, connection::CommandSender& commands,
                                   const TimeFormatter& clock)
    : actions_(actions),
      model_(model),
      changes_(changes),
      assets_(assets),
      portraits_(portraits),
      media_(media),
      downloader_(downloader),
      window_(window),
      overlays_(overlays),
      connection_(connection),
      commands_(commands),
      clock_(clock) {}

bool SocialController::panel_shown() const {
  const OverlayViews& o = overlays_.views(OverlayKind::Friends);
  return o.overlay && !o.overlay->hidden();
}

void SocialController::apply(const SocialChanges& changes, bool panel_shown) {
  namespace sc = social_change;
  const SocialModel& social = model_.social();
  // Each view redraws once for the whole answer, after it.
  bool online_count = false;
  bool friends = false;
  bool conversation = false;
  for (const SocialChange& change : changes) {
    visit_every_kind(
        change,
        [&](const sc::FriendsChanged&) {
          online_count = true;
          friends = friends || panel_shown;
          // Whether its partner is a friend, and how they show, is the
          // list's to say.
          conversation = conversation || social.open_conversation().has_value();
        },
        [&](const sc::ConversationChanged& lines) {
          conversation = conversation || social.open_conversation() == lines.key;
          friends = friends || panel_shown;
        },
        [&](const sc::ConversationRekeyed& rekeyed) { held_lines_.rekey(rekeyed.from, rekeyed.to); },
        [&](const sc::UnreadChanged&) {
          // The whisper rows show the counts, when the panel shows its list.
          friends = friends || (panel_shown && !social.open_conversation());
        },
        [&](const sc::OpenConversationChanged& open) {
          // A line held in the message field stays with the conversation
          // it was typed for, never to be sent to another partner.
          if (platform::TextField* field = conversation_input.get()) held_lines_.show(*field, open.key);
          if (open.key) {
            render_conversation(true);
            if (window_ && conversation_input) conversation_input->focus();
            slide_social_panel(true);
          } else {
            // The message field slides out of view with its conversation:
            // what is typed at the list is not put in it, for whichever
            // conversation opens next.
            if (conversation_input && conversation_input->line_edit()->hasFocus())
              conversation_input->line_edit()->clearFocus();
            render_friends();
            slide_social_panel(false);
          }
        },
        // The other records are other views' (the Privacy page, the join
        // list, the tabs and the invitation cards), or redraw nothing here.
        []<one_of<sc::ConversationsCleared, sc::BlockedChanged, sc::ConferencesChanged, sc::OwnGroupsChanged,
                  sc::GroupNamed, sc::GroupNamesCleared, sc::SearchResultsChanged, sc::InvitationAdded,
                  sc::InvitationRenamed, sc::InvitationRemoved, sc::InvitationsCleared>
               Kind>(const Kind&) {});
  }
  held_conversation_ = held_conversation_ || conversation;
  held_friends_ = held_friends_ || friends;
  held_count_ = held_count_ || online_count;
  if (conversation || friends || online_count) redraw_.request();
}

void SocialController::draw_held() {
  const bool conversation = std::exchange(held_conversation_, false);
  const bool friends = std::exchange(held_friends_, false);
  const bool online_count = std::exchange(held_count_, false);
  if (conversation && model_.social().open_conversation()) render_conversation();
  if (friends)
    render_friends();
  else if (online_count)
    update_friends_online_count();
}

SocialController::ShownTitle SocialController::shown_title(const chat::PartnerKey& key) const {
  const SocialModel& social = model_.social();
  std::string name = social.conversation_title(key);
  const std::string_view marks = social.conversation_marks(key);
  name.resize(name.size() - marks.size());
  return {QString::fromStdString(chat::shown_name(name)), QString::fromUtf8(marks.data(), qsizetype(marks.size()))};
}

PartnerLook SocialController::partner_look(const chat::PartnerKey& key) const {
  const SocialModel& social = model_.social();
  const auto tabs = model_.tabs();
  return app::desktop::partner_look(key, social.conversation_partner(key), *tabs, social.friends());
}

std::optional<chat::PartnerKey> SocialController::whisper_row_key(int row) const {
  const auto keys = whisper_row_keys.borrow();
  if (row < 0 || std::size_t(row) >= keys->size()) return std::nullopt;
  return (*keys)[std::size_t(row)];
}

void SocialController::show_list_face() {
  if (!friends_track) return;
  platform::stop_animation(friends_track.get(), "socialSlide");
  friends_track->set_origin({kListFace, 0});
}

void SocialController::slide_social_panel(bool to_conversation) {
  platform::View* track = friends_track.get();
  if (!track) return;
  const double target = to_conversation ? kConversationFace : kListFace;
  const double from = track->frame().x;
  if (std::abs(from - target) < 0.5) return;
  auto* box = dynamic_cast<platform::Box*>(track);
  if (box) box->set_fill(kSlideBackground);
  QPointer<platform::View> held(track);
  platform::animate_value(
      track, "socialSlide", 0.26, from - target, 0,
      [held, target](double offset) {
        if (held) held->set_origin({target + offset, 0});
      },
      clear_layer_background_block(track));
}

void SocialController::toggle_social_group(int tag) {
  if (tag != kWhispersGroup && tag != kFriendsGroup) return;
  bool& folded = collapsed_social_groups[std::size_t(tag)];
  folded = !folded;
  animate_social_group(true);
}

}  // namespace app::desktop
