// Group invitations as cards over the chat area: at most three, the oldest
// lowest; answering one sends the answer and takes the card away.
#include <QTimer>

#include <cstdint>
#include <optional>
#include <utility>

#include "app/desktop/model/social_model.hpp"
#include "app/desktop/toasts/toast_controller.hpp"

namespace app::desktop {

namespace {

struct SampleToast {
  const char* inviter;
  const char* group;
  toast::CardKind card;
};

// The toast preview's three cards: a refused join, a joined group and an
// invitation still waiting for an answer.
constexpr SampleToast kSampleToasts[] = {
    {"Kestrel", "<AURA> Aurora Ascent", toast::CardKind::JoinFailed},
    {"Tamsin", "<VOID> Voidline Collective", toast::CardKind::Joined},
    {"Orrin", "<HEX> Hexfield Academy", toast::CardKind::Invitation},
};
constexpr std::uint32_t kSampleGroup = 5322;

// The tag of a card's button, or none for a negative one.
std::optional<std::uint64_t> card_tag(const platform::View* sender) {
  if (!sender || sender->tag() < 0) return std::nullopt;
  return std::uint64_t(sender->tag());
}

}  // namespace

void ToastController::show_invitation(toast::GroupInvitation invitation) {
  changes_.publish(social_.add_invitation(std::move(invitation)));
}

void ToastController::dismiss_invitation(std::uint64_t tag) {
  const SocialChanges changes = social_.remove_invitation(tag);
  if (!changes.empty()) return changes_.publish(changes);
  // A result card has no invitation left to forget.
  remove(tag);
  layout();
}

void ToastController::answer_invitation(std::uint64_t tag, bool accept) {
  const toast::GroupInvitation* invitation = social_.invitation(tag);
  if (!invitation) return;
  (void)commands_.send(connection::ClientCommand::AnswerGroupInvitation{invitation->group_id, accept});
  dismiss_invitation(tag);
}

void ToastController::clear_invitations() { changes_.publish(social_.forget_invitations()); }

void ToastController::show_samples() {
  for (const SampleToast& sample : kSampleToasts) {
    const std::uint64_t tag = social_.take_toast_tag();
    show_invitation({sample.inviter, sample.group, tag, kSampleGroup});
    if (sample.card == toast::CardKind::Invitation) continue;
    std::optional<toast::GroupInvitation> shown;
    if (const toast::GroupInvitation* i = social_.invitation(tag)) shown = *i;
    if (!shown || !toast_layer) continue;
    remove(tag);
    show_result(*shown, sample.card);
    QTimer::singleShot(10, &target_, [this] { reveal(); });
  }
}

void ToastController::accept_invitation(const platform::View* button) {
  if (const auto tag = card_tag(button)) answer_invitation(*tag, true);
}

void ToastController::decline_invitation(const platform::View* button) {
  if (const auto tag = card_tag(button)) answer_invitation(*tag, false);
}

void ToastController::dismiss_card(const platform::View* button) {
  if (const auto tag = card_tag(button)) dismiss_invitation(*tag);
}

}  // namespace app::desktop
