#pragma once

#include <deque>
#include <memory>
#include <optional>

#include <QPixmap>
#include <QRect>
#include <vector>

#include "app/platform/attributed_text.hpp"
#include "app/platform/view.hpp"

class QTextDocument;
class QTextEdit;

namespace app::platform {

class DocumentPane;
class ParagraphStackLayout;

// A range of the text in UTF-16 units, line breaks counting one each.
struct TextRange {
  qsizetype start = 0;
  qsizetype length = 0;
  qsizetype end() const { return start + length; }
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// What lies under a point of a text view.
struct TextHit {
  // The character under the point.
  qsizetype position = 0;
  // The run of equal user handle around it, and that run's glyphs' box in
  // the view's coordinates (which contains the point).
  TextRange run;
  Rect run_rect;
  QString user_handle;
};

// Read-only rich text that the pointer selects and the keys copy, with no
// caret, and that grows downwards with its content;
// scrolling belongs to the ScrollView it sits in. Text arrives in entries
// (a transcript line each) that are added at the end and dropped from the
// top in place: the rest of the text is neither rebuilt nor laid out again.
// Entries are laid out when they come into view; until then they take an
// estimated height, and a reader above the end keeps seeing the same lines
// when those above them are laid out. Main thread only.
class TextView : public View {
 public:
  explicit TextView(Rect frame = {});
  ~TextView() override;

  bool flipped() const override { return true; }
  // Replaces the whole text; it becomes one entry.
  void set_attributed_text(const AttributedString& s);
  // Replaces the whole text with these entries, laid out once.
  void set_entries(const std::vector<AttributedString>& entries);
  // Adds an entry at the end and returns where its text lies.
  TextRange append(const AttributedString& entry);
  // Adds entries at the end in one change; returns where each one's text
  // lies.
  std::vector<TextRange> append(const std::vector<AttributedString>& entries);
  // Drops the oldest `count` entries (all when there are fewer).
  void remove_first_entries(int count);
  // Between these, appended entries do not grow the view one by one: it
  // takes the text's height once, at the end or when fit_to_text asks,
  // since resizing per entry costs as much as laying the entry out; the
  // entries in view are laid out at the end.
  void begin_batch();
  void end_batch();
  // Takes the text's height now if a batch left it for later.
  void fit_to_text();
  int entry_count() const { return int(entries_.size()); }
  // The whole text from HTML, loading nothing from outside it: no files,
  // no network (images show as empty space, style sheets are ignored).
  void set_html(const QString& html);
  // Shows `document` as it is, laid out by whoever made it for what the
  // view shows (the width of its text, its insets as the margins of the
  // root frame, its wrapping: those of document() now): the view draws it
  // and lays it out again only when its own width changes, whereas handing
  // it to the editor would lay all of it out again. Replaces what the view
  // showed, and the view keeps it until the next text. The document
  // belongs to the main thread and must load nothing from outside.
  void show_document(std::unique_ptr<QTextDocument> document);

  // The text as a reader sees it, paragraphs ending in "\n". Positions
  // and lengths below count in the document, which also holds the marks
  // that isolate each run's text.
  QString plain_text() const;
  qsizetype length() const { return length_; }
  // The stored colours over `range`, one item per stretch of one colour.
  std::vector<std::pair<TextRange, Color>> color_runs(TextRange range) const;

  // Replaces every temporary opacity with these, in one change so that many
  // fading ranges cost one redraw: the ranges' stored colours drawn at
  // these opacities (0 hides the text) until removed, the fade of a new
  // line. Neither the text nor its layout changes. For opaque stored
  // colours this is the stored colour with its alpha replaced, and a line
  // dimmed as a whole costs what drawing it costs. Ranges follow the text
  // when the oldest entries are dropped.
  void set_temporary_opacities(const std::vector<std::pair<TextRange, double>>& opacities);
  void remove_temporary_colors();

  // The run under a point in the view's coordinates, or none when the
  // point is on no glyph.
  std::optional<TextHit> hit_test(Point p) const;

  // Never shorter than it was made, or, with `fills_clip_view` on and in
  // a scroll view, than what the scroll view shows, whose height it
  // follows as the window resizes: its background fills the view, and no
  // more than the text's height is left to scroll.
  double min_height() const;
  void set_fills_clip_view(bool on);
  void visible_rect_did_change() override;

  // Lays out the entries in view that are not yet. A reader above the end
  // (in a scroll view that keeps to its end) keeps the first laid-out line
  // in view where it was: the view scrolls by what the lines above it
  // gained or lost.
  void lay_out_visible();
  // Paragraphs the text's layout has laid out so far (entries only).
  long long laid_out_count() const;

  void set_text_container_inset(Size inset);
  void set_background(Color c);
  // The view draws what lies beneath it, with its background over it, from
  // a picture taken once, and covers those views: a scroll of the text then
  // repaints neither them nor the blend of the background over them. The
  // picture is taken again when the part of the window the view shows
  // moves or changes size, and after backdrop_changed(): whoever changes
  // what lies beneath the view says so. For a view that fills the clip view
  // of its scroll view (set_fills_clip_view), set once it is in it.
  void set_caches_backdrop(bool on);
  void backdrop_changed();
  QTextEdit* editor() const { return edit_; }
  // The document shown: the editor's, or one given to show_document().
  QTextDocument* document() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void frame_did_change() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Override;
  // Gives the editor a new, empty document: HTML or entries.
  void use_document(bool rich);
  void apply_inset();
  void fit_height();
  void apply_overrides();
  // The entries' layout, or none while the text is imported HTML.
  ParagraphStackLayout* stack() const;
  // The part of the window the view shows, in the window's coordinates.
  QRect shown_in_window() const;
  // Draws the views beneath `area` of the window, then the background.
  QPixmap take_backdrop(QRect area, qreal ratio) const;

  QTextEdit* edit_;
  // A document given to show as it is, drawn by the pane in the editor's
  // place.
  std::unique_ptr<QTextDocument> shown_;
  DocumentPane* pane_ = nullptr;
  double min_height_;
  double laid_out_width_ = -1;
  bool rich_ = false;
  Size inset_;
  std::deque<qsizetype> entries_;
  qsizetype length_ = 0;
  std::vector<Override> overrides_;
  TextFormats formats_;
  bool batched_ = false;
  bool fit_pending_ = false;
  bool layout_pending_ = false;
  bool laying_out_ = false;
  bool layout_again_ = false;
  Color background_;
  bool caches_backdrop_ = false;
  QPixmap backdrop_;
  QRect backdrop_area_;
  bool fills_clip_view_ = false;
};

}  // namespace app::platform
