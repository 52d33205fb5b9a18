// Channels and groups end to end: the real window and its network thread
// against the local service's servers on loopback. The user searches,
// joins a group the search found, accepts one invitation and joins that
// group from the list, declines another, then signs out, which removes the
// stored sign-in.

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "auth/file_credential_store.hpp"
#include "club_records.hpp"
#include "connection_app.hpp"
#include "live_start.hpp"

namespace {

using app::desktop::ChannelTab;
using app::desktop::OverlayKind;
using app::desktop::PointerButton;
using desktop_test::spin_until;

// Generous: a loaded machine may take seconds per round trip.
constexpr int kTurns = 3000;

// Signs in, through the sign-in page when no credentials are stored yet.
bool sign_in(connection_test::Start& start) {
  bool submitted = false;
  return spin_until(
      [&] {
        auto* login = start.login();
        if (!submitted && login && login->web_view()->page()->title().startsWith("Sign in")) {
          login->web_view()->page()->runJavaScript(
              "document.getElementById('password').value = 'secret'; document.getElementById('sign-in').click();");
          submitted = true;
        }
        return start.signed_in();
      },
      kTurns);
}

const ChannelTab* tab_named(app::desktop::AppDelegateState& s, const std::string& name) {
  for (const ChannelTab& tab : *s.model.tabs())
    if (tab.name == name) return &tab;
  return nullptr;
}

bool joined(app::desktop::AppDelegateState& s, const std::string& name) {
  const ChannelTab* tab = tab_named(s, name);
  return tab && tab->slot.has_value();
}

// The row of that name and kind, or -1.
int row_index(const app::desktop::JoinController& join, const std::string& name, app::desktop::join::Kind kind) {
  const auto rows = join.join_rows.borrow();
  for (std::size_t i = 0; i < rows->size(); ++i)
    if ((*rows)[i].name == name && (*rows)[i].kind == kind) return int(i);
  return -1;
}

PointerButton* card_button(const app::desktop::AppDelegate& delegate, std::uint32_t group, const QString& title) {
  std::uint64_t tag = 0;
  for (const auto& invitation : delegate.social_model().group_invitations())
    if (invitation.group_id == group) tag = invitation.tag;
  for (const auto& card : delegate.toasts().toast_cards()) {
    if (card.tag != tag || !card.view) continue;
    for (auto* view : card.view->subviews())
      if (auto* button = dynamic_cast<PointerButton*>(view); button && button->title() == title) return button;
  }
  return nullptr;
}

std::optional<std::string> card_group_name(const app::desktop::AppDelegate& delegate, std::uint32_t group) {
  for (const auto& invitation : delegate.social_model().group_invitations())
    if (invitation.group_id == group) return invitation.group_name;
  return std::nullopt;
}

// Selects the row and joins it, as a click on it and a second click do.
void join_row(app::desktop::AppDelegate& delegate, int row) {
  app::platform::View sender;
  sender.set_tag(row);
  delegate.join().select_join_row(&sender);
  if (delegate.join().join_selection == std::size_t(row)) delegate.join().select_join_row(&sender);
}

std::vector<peers::ClientRequest> requests_named(const connection_test::Services& services, const std::string& name) {
  std::vector<peers::ClientRequest> out;
  for (auto& request : services.chat.requests())
    if (request.name == name) out.push_back(std::move(request));
  return out;
}

TEST(JoinEndToEnd, SearchJoinAnswerInvitationsAndSignOut) {
  connection_test::prepare();
  using Kind = app::desktop::join::Kind;
  peers::ServerWorld world = peers::default_world();
  world.known_clubs.push_back({12, "Char", 1, 8, false});
  world.known_clubs.push_back({13, "Tarsonis", 1, 4, false});
  connection_test::Services services(world);
  connection_test::Start start(services);
  ASSERT_TRUE(sign_in(start)) << start.delegate->connection().connection_title->text().toStdString();
  auto& s = start.delegate->state();
  const auto credentials = auth::FileCredentialStore::default_store();
  ASSERT_TRUE(credentials.path());
  ASSERT_TRUE(std::filesystem::exists(*credentials.path()));

  // A search: the group it finds is listed with its details and joined.
  start.delegate->join().begin_join();
  ASSERT_FALSE(start.delegate->overlays().views(OverlayKind::Join).overlay->hidden());
  QTest::keyClicks(start.delegate->join().join_field->line_edit(), "Korh");
  ASSERT_TRUE(spin_until([&] { return row_index(start.delegate->join(), "Korhal", Kind::Community) >= 0; }, kTurns));
  EXPECT_EQ(start.delegate->join()
                .join_rows.borrow()
                ->at(std::size_t(row_index(start.delegate->join(), "Korhal", Kind::Community)))
                .detail,
            "Region");
  join_row(*start.delegate, row_index(start.delegate->join(), "Korhal", Kind::Community));
  EXPECT_TRUE(
      spin_until([&] { return start.delegate->overlays().views(OverlayKind::Join).overlay->hidden(); }, kTurns));
  ASSERT_TRUE(spin_until([&] { return joined(s, "Korhal"); }, kTurns));
  const auto searches = requests_named(services, "club-search");
  ASSERT_EQ(searches.size(), 1u) << "one search for the last text typed";

  // An invitation: its card takes the group's name; accepting makes the
  // group one of the user's, and the list offers it.
  services.chat.push([](const auto& p, const auto&) -> error::Result<std::vector<std::vector<std::uint8_t>>> {
    auto record = peers::records::club_invite(p, {12, 0x5332});
    if (!record) return error::fail(record.error());
    return std::vector<std::vector<std::uint8_t>>{*record};
  });
  ASSERT_TRUE(spin_until([&] { return card_group_name(*start.delegate, 12) == "Char"; }, kTurns));
  PointerButton* accept = card_button(*start.delegate, 12, QStringLiteral("ACCEPT"));
  ASSERT_NE(accept, nullptr);
  accept->send_action();
  EXPECT_TRUE(start.delegate->toasts().toast_cards().empty());
  ASSERT_TRUE(spin_until([&] { return start.delegate->social_model().own_groups().contains(12); }, kTurns));
  start.delegate->join().begin_join();
  ASSERT_TRUE(spin_until([&] { return row_index(start.delegate->join(), "Char", Kind::Group) >= 0; }, kTurns));
  EXPECT_EQ(start.delegate->join()
                .join_rows.borrow()
                ->at(std::size_t(row_index(start.delegate->join(), "Char", Kind::Group)))
                .detail,
            "Broadcaster");
  join_row(*start.delegate, row_index(start.delegate->join(), "Char", Kind::Group));
  ASSERT_TRUE(spin_until([&] { return joined(s, "Char"); }, kTurns));

  // Another invitation, declined: the card goes and the server hears no.
  services.chat.push([](const auto& p, const auto&) -> error::Result<std::vector<std::vector<std::uint8_t>>> {
    auto record = peers::records::club_invite(p, {13, 0x5332});
    if (!record) return error::fail(record.error());
    return std::vector<std::vector<std::uint8_t>>{*record};
  });
  ASSERT_TRUE(
      spin_until([&] { return card_button(*start.delegate, 13, QStringLiteral("DECLINE")) != nullptr; }, kTurns));
  card_button(*start.delegate, 13, QStringLiteral("DECLINE"))->send_action();
  EXPECT_TRUE(start.delegate->toasts().toast_cards().empty());
  ASSERT_TRUE(services.chat.wait_for_requests("invite-answer", 2, std::chrono::seconds(30)));
  const auto answers = requests_named(services, "invite-answer");
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].invite_answer->club_id, 12u);
  EXPECT_EQ(answers[0].invite_answer->action, 1);
  EXPECT_EQ(answers[1].invite_answer->club_id, 13u);
  EXPECT_EQ(answers[1].invite_answer->action, 2);
  EXPECT_FALSE(start.delegate->social_model().own_groups().contains(13));

  // The tabs were saved as they opened, with the groups' names.
  EXPECT_EQ(start.defaults->string_for_key("openChannels"), "public:1033\nclub:11\nclub:12");
  const std::string names = start.defaults->string_for_key("groupNames").value_or("");
  EXPECT_NE(names.find("11\tKorhal"), std::string::npos) << names;
  EXPECT_NE(names.find("12\tChar"), std::string::npos) << names;

  // Sign-out: the stored sign-in is removed before SIGNED OUT shows, and
  // nothing of the account's groups or searches stays on screen.
  start.delegate->account_menu().toggle();
  ASSERT_TRUE(start.delegate->account_menu().account_menu_sign_out_button->is_enabled());
  start.delegate->account_menu().account_menu_sign_out_button->send_action();
  ASSERT_TRUE(spin_until([&] { return start.delegate->connection().connection_title->text() == "SIGNED OUT"; }, kTurns))
      << start.delegate->connection().connection_title->text().toStdString() << " / "
      << start.delegate->connection().connection_detail->text().toStdString();
  EXPECT_FALSE(std::filesystem::exists(*credentials.path()));
  EXPECT_TRUE(start.delegate->social_model().own_groups().empty());
  EXPECT_TRUE(start.delegate->social_model().group_search_results().empty());
  EXPECT_TRUE(start.delegate->social_model().conference_ids().empty());
  EXPECT_TRUE(services.chat.failures().empty()) << services.chat.failures().front();
}

}  // namespace
