/*
 * Fills the running window's social model with invented friends, whispers and two painted
 * pictures, then saves what the window shows as PNG files. The data goes straight into the model
 * and the media cache, so no server or download supplies it. Friends and whisper partners get
 * their keys from the same helper, which is what ties a whisper to a friend by name. The model has
 * to be filled before the panel is opened, and it is emptied again at the end because later shots
 * use the same window.
 */
#include "social_gallery.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>

#include "app/desktop/model/social_model.hpp"
#include "app/desktop/controls/modal_window.hpp"

using namespace app::desktop;
using chat::ChatEvent;

namespace {

// Runs the event loop 40 times with a 5 ms wait each, at least 200 ms in all, so queued layout,
// painting and short timers can finish before a grab.
void settle() {
  for (int i = 0; i < 40; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QTest::qWait(5);
  }
}

// Everyone here is known by the character of their name.
chat::WhisperPartner partner_of(const char* name) { return {chat::PartnerKey::Toon{{1, 0x5332, 1, name}}, name}; }

// All friends share account 1 as their whisper target; what tells them apart is the key, taken
// from the name. Without a tile the avatar stays empty, as for Quill.
chat::ChatFriend pal(const char* name, chat::PresenceState presence, std::optional<std::uint16_t> tile) {
  chat::ChatFriend f{.name = name,
                     .full_name = std::nullopt,
                     .note = std::nullopt,
                     .target = chat::WhisperTarget::Account{1},
                     .avatar = std::nullopt,
                     .presence_state = presence,
                     .key = partner_of(name).key};
  if (tile) f.avatar = chat::ImageTableEntry{0, *tile};
  return f;
}

// A picture as a peer might send it: a dusk sky over a ridge, decoded as a
// download would be.
std::shared_ptr<const media::Preview> sample_preview(int width, int height, QColor sky) {
  QImage image(width, height, QImage::Format_ARGB32);
  QPainter p(&image);
  QLinearGradient gradient(0, 0, 0, height);
  gradient.setColorAt(0, sky);
  gradient.setColorAt(1, QColor(240, 150, 70));
  // A new QImage starts with undefined pixels, so the gradient has to cover the whole rectangle.
  p.fillRect(image.rect(), gradient);
  p.setBrush(QColor(30, 24, 48));
  p.setPen(Qt::NoPen);
  // Integer arithmetic places the ridge: at 480 by 270 it runs through (0,180), (160,135),
  // (240,202), (384,135) and (480,180), then closes along the bottom edge.
  p.drawPolygon(QPolygon({{0, height},
                          {0, height * 2 / 3},
                          {width / 3, height / 2},
                          {width / 2, height * 3 / 4},
                          {width * 4 / 5, height / 2},
                          {width, height * 2 / 3},
                          {width, height}}));
  p.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::make_shared<const media::Preview>(*media::decode_preview(png));
}

bool save(const QImage& image, const QString& path) {
  // RGB888 drops the alpha channel. For PNG the 9 is Qt's quality value, where low means stronger
  // compression; the pixels stay lossless.
  return image.convertToFormat(QImage::Format_RGB888).save(path, "PNG", 9);
}

}  // namespace

bool draw_social_shots(AppDelegate& delegate, const QString& images, const QString& out) {
  AppDelegateState& s = delegate.state();
  app::platform::View* content = s.window->content_view();
  *s.portraits.borrow_mut() =
      load_portrait_atlases({images.toStdString() + "/portrait-atlases", "/nonexistent", std::nullopt});
  SocialModel& social = delegate.social_model();
  (void)social.apply(
      ChatEvent::Friends{
          {pal("Nova#1204", chat::PresenceState::Available, 3), pal("Kestrel#88", chat::PresenceState::InGame, 10),
           pal("ember#5531", chat::PresenceState::Away, 21), pal("Quill#402", chat::PresenceState::Busy, std::nullopt),
           pal("Rook#7", chat::PresenceState::Offline, 14), pal("Talon#3319", chat::PresenceState::Unknown, 30)}},
      {}, false);
  // The friend's own conversation, read; one line from Vex waits.
  const auto line = [&](const char* time, const char* peer, const char* text, bool outgoing) {
    (void)social.apply(ChatEvent::Whisper{partner_of(peer), text, outgoing}, time, false);
  };
  line("7:38 PM", "Nova#1204", "gg! rematch after dinner?", false);
  line("7:40 PM", "Nova#1204", "sure, 8 sharp", true);
  line("7:41 PM", "Nova#1204", "look at this view from the trip https://img.example.org/ridge.jpg", false);
  line("7:42 PM", "Nova#1204", "wow. mine from last week https://img.example.org/dusk.png", true);
  (void)social.open_conversation(partner_of("Nova#1204"));
  (void)social.close_conversation();
  // Sent after Nova's conversation was opened and closed, so that reading does not touch it.
  line("7:12 PM", "Vex", "are you in the arcade lobby?", false);
  // The cache keys repeat the addresses in Nova's two picture lines exactly; change one and the
  // other must follow.
  media::store_media_entry(*s.media.cache, *s.media.flag, "https://img.example.org/ridge.jpg",
                           media::Ready{sample_preview(480, 270, QColor(60, 70, 150))});
  media::store_media_entry(*s.media.cache, *s.media.flag, "https://img.example.org/dusk.png",
                           media::Ready{sample_preview(360, 150, QColor(90, 40, 120))});
  delegate.social().update_friends_online_count();

  delegate.social().toggle_friends();
  settle();
  bool ok = save(content->grab().toImage(), out + "/social-panel.png");
  delegate.social().open_conversation(partner_of("Nova#1204"));
  settle();
  // The save comes before the && so the second picture is written even when the first failed,
  // while the result still reports either failure.
  ok = save(content->grab().toImage(), out + "/social-conversation.png") && ok;
  delegate.social().close_friends();
  settle();
  // The shots that follow show the window as the launch left it.
  // Only the settings' blocked accounts stay, as they were.
  std::vector<chat::BlockedAccount> blocked = social.blocked_accounts();
  (void)social.forget_account();
  (void)social.apply(ChatEvent::BlockedAccounts{std::move(blocked)}, {}, false);
  delegate.social().update_friends_online_count();
  return ok;
}
