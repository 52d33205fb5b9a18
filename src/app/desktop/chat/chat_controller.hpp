#pragma once

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/desktop/chat/tab_bar.hpp"
#include "app/desktop/chat/tab_strip.hpp"
#include "app/desktop/chat/transcript_view.hpp"
#include "app/connection/client_command.hpp"
#include "app/desktop/controls/deferred_redraw.hpp"
#include "app/desktop/controls/held_lines.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/model/change_dispatcher.hpp"
#include "app/desktop/overlays/overlay_controller.hpp"
#include "app/desktop/controls/window_actions.hpp"
#include "app/desktop/chat/transcript_lines.hpp"
#include "app/desktop/model/receive_time.hpp"
#include "app/desktop/model/window_change_fwd.hpp"
#include "app/desktop/controls/piece.hpp"
#include "app/desktop/controls/resources.hpp"
#include "app/desktop/join/join_controller.hpp"
#include "app/desktop/roster/roster_controller.hpp"
#include "app/platform/box.hpp"
#include "app/platform/image_view.hpp"
#include "app/platform/label.hpp"
#include "app/platform/scroll_view.hpp"
#include "app/platform/text_field.hpp"
#include "app/platform/text_view.hpp"
#include "app/platform/view.hpp"

namespace app::desktop {

class ChatWindowModel;
class Defaults;

// The chat area's views, which it builds: the chrome that holds them, the
// scene behind the transcript, the tab strip, the current tab's
// transcript (lines added and taken out in place, new lines fading in, the
// reader's place kept unless at the bottom), the channel header over the
// roster and the composer. It owns those views and their view-only state
// and draws what the chat model's changes name; the user's clicks on them
// reach the window through `WindowActions`. Main thread only.
class ChatController : public ChangeListener, public OverlayListener, public RosterHeaderListener, public JoinListener {
 public:
  // A panel takes the composer; once the last begins to close, the chat
  // chrome shows while connected and the composer comes back, with the
  // keyboard, so that nothing typed during the closing is lost.
  void overlay_opening() override;
  void overlays_all_closing() override;
  void overlays_all_closed() override;

  // The channel's header is drawn over `roster`'s column, in its views;
  // whether the roster has the keyboard changes what it says. The user's
  // choices change `model`, whose answers go out through `changes`; lines
  // are stamped with `clock`, and a new session's tabs come from the
  // channels saved in `defaults`. The tab bar's "+" opens `join`'s dialog,
  // and "/join <channel>" in the composer goes to it.
  ChatController(WindowActions& actions, ChatWindowModel& model, ChangeDispatcher& changes, const AppAssets& assets,
                 RosterController& roster, JoinController& join, connection::CommandSender& commands,
                 const Defaults& defaults, const TimeFormatter& clock);
  ~ChatController() override;
  ChatController(const ChatController&) = delete;
  ChatController& operator=(const ChatController&) = delete;

  // Draws what the model says changed: the tab bar, header, transcript and
  // roster each as far as the changes reach them, in that order, each once;
  // a line for the current tab is added in place, a member list moves its
  // rows, and the open channels are saved when they changed.
  void window_changed(const WindowChanges& changes) override;

  // ---- The chat session ----
  // The local time now, as lines are stamped ("h:mm a").
  std::string receive_time() const;
  // Gives up the joins unanswered for 15 seconds: each waiting tab goes
  // and the current tab says why. Called by the event pump after it has
  // drained the events.
  void expire_pending_joins();
  // Forgets the chat data of the last session (a sign-in from scratch):
  // tabs from the saved channels, no pending joins, no waiting member lists,
  // no roster filter, no fades, no line waiting for a channel of the last
  // session.
  void reset_session();
  // A new sign-in: the session is reset, and a settings failure told
  // before the first sign-in, whose tabs are new, is told once more in them.
  void sign_in_starting();
  // Signing out: the session is reset and what was typed in the composer
  // goes with the account.
  void forget_account();
  // Another account may have signed in: the lines held in the composer for
  // the last one go.
  void forget_held_lines();
  // Tells the user, in the current tab, that settings cannot be saved.
  void tell_settings_failure(std::string text);

  // ---- Building the views ----
  // The chat chrome, hidden, over all of `content` (the window's content
  // view), with the tab bar along its top; the other areas place their
  // parts of the chat area in it too. Once only, as each part below.
  platform::View* build_chrome(platform::View* content);
  // Into `chrome`, in the order the window stacks them: the chat panel with
  // the scene (when one loaded) and the transcript in its scroll view; the
  // composer with its frame along the bottom.
  void build_chat_panel(platform::View* chrome);
  void build_composer(platform::View* chrome);

  // ---- Chrome ----
  // The chat chrome appears, fading in, unless it is up already.
  void reveal_chrome();
  // The chat chrome fades out and hides, unless it is hidden already.
  void hide_chrome();

  // ---- Tabs ----
  void render_tabs();
  // The current tab's decoration fades in, one piece after the other.
  void fade_in_current_tab();
  // The tab of `sender`'s tag becomes current, with the cross-fade; nothing
  // while a panel is open.
  void select_tab(const platform::View* sender);
  // Leaves the channel of `sender`'s tab; the server is told first, and
  // with the network thread gone the tab stays.
  void close_tab(const platform::View* sender);
  // Another tab becomes current by `change`, with the tab switch's
  // cross-fade around it.
  void cross_fade_tabs(const std::function<void()>& change) override;
  // The tab switch's cross-fade: pictures of the chat and roster area laid
  // over it, then the live views fading in under the fading pictures.
  std::vector<QPointer<platform::View>> snapshot_channel_views();
  void cross_fade_channel(const std::vector<QPointer<platform::View>>& snapshots);
  // Tabs, header, transcript and roster drawn again for the current tab,
  // after anything that changes which tab is current or what tabs hold.
  void redraw_channel_views();

  // ---- Transcript ----
  // Draws the current tab's lines anew; without `fade` running fades stop.
  void render_transcript(bool fade);
  void stop_text_fades();
  // One step of every running fade.
  void advance_text_fades();
  // Draws the lines of this tick: those the bound kept are added, the
  // reader's place and the fade colours set, the lines in view laid out.
  // The event pump calls it once it has applied every waiting event; it
  // also runs at the end of the event loop's turn.
  void finish_transcript_change() { transcript_redraw_.run(); }
  // The author's handle of the name under a window point, with the name's
  // rectangle in `content`.
  std::optional<std::pair<std::uint32_t, platform::Rect>> user_handle_at_point(platform::Point window_point,
                                                                               const platform::View* content) const;
  // The lines' running fades, newest last.
  const std::vector<TextFade>& text_fades() const { return text_fades_; }
  bool fade_timer_active() const { return text_fade_timer_ && text_fade_timer_->isActive(); }
  // The one timer that steps them, once a line has faded.
  QTimer* text_fade_timer() const { return text_fade_timer_; }

  // ---- Channel header and composer ----
  void update_header();
  void roster_header_stale() override { update_header(); }
  // Sends the composer's text to the current tab, or carries out
  // "/join <channel>"; the text stays when nothing was sent or opened, so
  // the user can mend it or try again.
  void send_message();
  // The composer's border for whether `window` is the key window and the
  // composer's editor holds the keyboard.
  void update_composer_focus_ring(const QWidget* window);
  // Gives the composer frame the focused or the resting border at once.
  void set_composer_focused(bool focused);
  // Where typing goes when nothing that takes it holds the keyboard: the
  // composer while it takes input (no panel staying open); else none.
  platform::TextField* keyboard_home() const;
  // Typing that reaches no field while the composer cannot take it, typed
  // at `time` (milliseconds on a clock that only goes forward); true when
  // it was kept:
  // - while a panel or the account menu covers the chat area, typing
  //   changes nothing: it is dropped (typing_dropped);
  // - while the chat area shows and the composer waits for the current
  //   tab's join or member list, what is typed up to the first Return shows
  //   in the composer at once; the rest lands in it in order once it takes
  //   input, and the kept Returns send then, to the tab the typing was for
  //   only (elsewhere the text lands unsent).
  bool keep_typing(const QEvent& typing, std::uint64_t time);
  // Typing for the composer in view, typed at `time`: true when it must not
  // act. That is the Return of a line whose first keys were dropped behind
  // a panel, when every key of it followed the one before without a pause:
  // the line stays in the composer, unsent and held (TextField::hold_line),
  // as the user sees it, rather than go out with its beginning lost; what is
  // typed next takes its place, so two lines never go out as one, and it
  // stays with the tab it was typed for. After a pause, or once the user has
  // clicked or scrolled, the line is one the user has had in view, and its
  // Return sends.
  // The same holds for a field of a panel that the line was finished in
  // (`field`, where the line is held).
  bool holds_typing(const QEvent& typing, std::uint64_t time, QLineEdit& field);
  // Typing that changed nothing because something covered the composer (a
  // panel, the account menu, a menu of the window), typed at `time`: a line
  // it begins is remembered, to hold its Return; its Return ends it.
  void typing_dropped(const QEvent& typing, std::uint64_t time);
  // The user's click or scrolling in the window ends a line begun behind a
  // panel, as a pause does: then the composer is in view. A click while a
  // panel or the account menu still covers it (the one that closes it
  // among them) is no look at it.
  void acted_in_view();
  // The longest a person typing one line waits between two keys, in
  // milliseconds: even at twenty words a minute keys come about 0.6
  // seconds apart.
  static constexpr std::uint64_t kTypingPauseMilliseconds = 1000;

  // Everything the window shows when no panel is open, and the chosen
  // scene behind the transcript (none when no scene loaded).
  Piece<platform::View> chat_chrome{"chat chrome"};
  Piece<platform::ImageView> chat_background{"chat background"};
  Piece<platform::View> tab_bar{"tab bar"};
  Piece<platform::TextView> transcript{"transcript"};
  Piece<platform::ScrollView> chat_scroll_view{"chat scroll view"};
  Piece<platform::Box> composer_frame{"composer frame"};
  Piece<platform::TextField> composer{"composer"};

  // What the last render put into the tab bar.
  const std::vector<QPointer<platform::View>>& tab_bar_views() const { return tab_bar_views_; }

 private:
  // The transcript's changes of one turn of the event loop: the reader's
  // place is taken before the first, and the fade colours and the scroll
  // position are set once after the last.
  void begin_transcript_change();
  void draw_transcript_change();
  // The newly drawn `range` fades in from invisible.
  void start_text_fade(platform::TextRange range);
  void apply_fade_colors();
  // `line` came at the end of `tab`, which now holds the lines numbered
  // from `first` up to `end`: drawn as text now, it waits to be added with
  // the others of this tick, when the lines the bound took come out of the
  // view (a waiting line among them never goes in); a view not in step
  // with the tab is drawn whole.
  void draw_appended_line(std::size_t tab, std::uint64_t first, std::uint64_t end, const TranscriptEntry& line);
  TranscriptStyle& style();
  TranscriptOptions options() const;
  // A panel is open and not on its way out.
  bool panel_staying() const { return actions_.topmost_overlay() != nullptr && !panels_closing_; }
  // The composer takes the keyboard when it takes input and the keyboard is
  // nowhere that takes keys: the window itself, or no widget at all.
  void take_keyboard_if_idle();
  // The current tab's channel; none without a tab.
  std::optional<chat::ChatChannel> current_channel() const;
  // The kept typing lands in the composer once it takes input.
  void land_kept_typing();
  // The composer shows the current tab's held line (a line held for
  // another tab goes aside with it), and the lines of tabs that have gone
  // are forgotten.
  void keep_held_lines_of_open_tabs();

  WindowActions& actions_;
  connection::CommandSender& commands_;
  ChatWindowModel& model_;
  ChangeDispatcher& changes_;
  const AppAssets& assets_;
  RosterController& roster_;
  const Defaults& defaults_;
  const TimeFormatter& clock_;
  JoinController& join_;

  // The tab bar's views for the tabs of `layout`, with no place, title or
  // colour yet; the views before go.
  void build_tab_views(platform::View& bar, const TabStripLayout& layout);
  // Gives the bar's views their places, titles, colours and whether "+"
  // takes clicks, from `layout`, touching only what changed.
  void place_tab_views(const TabStripLayout& layout);

  // What the last render put into the tab bar, and the current tab's
  // decoration among it.
  std::vector<QPointer<platform::View>> tab_bar_views_;
  std::vector<QPointer<platform::View>> selected_tab_views_;
  // A tab's own views in the bar.
  struct TabViews {
    QPointer<platform::View> divider;
    QPointer<TabButton> button;
    QPointer<PointerButton> close;
  };
  std::vector<TabViews> tab_views_;
  QPointer<platform::View> join_divider_;
  QPointer<PointerButton> join_button_;
  // What the bar's views were built for: per tab, whether it has a "×" and
  // whether it is current.
  using TabStripShape = std::vector<std::pair<bool, bool>>;
  TabStripShape tab_shape_;
  // Fonts and indents, made at the first render.
  std::unique_ptr<TranscriptStyle> transcript_style_;
  TranscriptShown transcript_shown_;
  std::vector<TextFade> text_fades_;
  // One timer steps every running fade.
  QPointer<QTimer> text_fade_timer_;
  TranscriptFlush transcript_flush_;
  DeferredRedraw transcript_redraw_{actions_, [this] { draw_transcript_change(); }};
  bool composer_focused_ = false;
  // The last open panels are closing.
  bool panels_closing_ = false;
  // Typing kept while the composer waits: for the tab of `channel`, its
  // text up to `send` (a Return) already in the composer, and what was
  // typed after that Return, each with when it was typed.
  struct KeptTyping {
    std::optional<chat::ChatChannel> channel;
    bool send = false;
    std::vector<std::pair<std::unique_ptr<QEvent>, std::uint64_t>> after;
  };
  std::optional<KeptTyping> kept_typing_;
  // The time of the last key of a line begun behind a panel, while it
  // goes on without a pause: its keys there were dropped.
  std::optional<std::uint64_t> dropped_line_;
  // The lines held in the composer, each with its tab's channel.
  HeldLines<chat::ChatChannel> held_lines_;
  // A settings failure told before the first sign-in, to be told again
  // after it; nothing is kept once a sign-in has started.
  std::optional<std::string> early_settings_failure_;
  bool signed_in_once_ = false;
};

}  // namespace app::desktop
