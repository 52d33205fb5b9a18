#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "app/platform/attributed_text.hpp"
#include "app/platform/view.hpp"

class QTextDocument;
class QTextEdit;

namespace app::platform {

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
// (one append each, a transcript line) that are added at the end and
// dropped from the top in place: the rest of the text is neither rebuilt
// nor laid out again. Main thread only.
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
  // Drops the oldest `count` entries (all when there are fewer).
  void remove_first_entries(int count);
  // Between these, appended entries do not grow the view one by one: it
  // takes the text's height once, at the end or when fit_to_text asks,
  // since resizing per entry costs as much as laying the entry out.
  void begin_batch();
  void end_batch();
  // Takes the text's height now if a batch left it for later.
  void fit_to_text();
  int entry_count() const { return int(entries_.size()); }
  // The whole text from HTML, loading nothing from outside it: no files,
  // no network (images show as empty space, style sheets are ignored).
  void set_html(const QString& html);

  // The text as a reader sees it, paragraphs ending in "\n". Positions
  // and lengths below count in the document, which also holds the marks
  // that isolate each run's text.
  QString plain_text() const;
  qsizetype length() const { return length_; }
  // The stored colours over `range`, one item per stretch of one colour.
  std::vector<std::pair<TextRange, Color>> color_runs(TextRange range) const;

  // A colour drawn over `range` instead of the stored one until removed
  // (the fade of a new line); neither the text nor its layout changes.
  // Setting a range again replaces its colour. Ranges follow the text when
  // the oldest entries are dropped.
  void set_temporary_color(TextRange range, Color c);
  void remove_temporary_color(TextRange range);
  void remove_temporary_colors();
  // Replaces every temporary colour with these in one change, so that many
  // fading ranges cost one redraw.
  void set_temporary_colors(const std::vector<std::pair<TextRange, Color>>& colors);
  // Replaces every temporary colour with the stored colours drawn at these
  // opacities over the ranges (0 hides the text), in one change. For
  // opaque stored colours this is the stored colour with its alpha
  // replaced, and a line dimmed as a whole costs what drawing it costs.
  void set_temporary_opacities(const std::vector<std::pair<TextRange, double>>& opacities);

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

  void set_text_container_inset(Size inset);
  void set_background(Color c);
  QTextEdit* editor() const { return edit_; }
  QTextDocument* document() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void frame_did_change() override;

 private:
  struct Override;
  // Gives the editor a new, empty document: HTML or entries.
  void use_document(bool rich);
  void apply_inset();
  void fit_height();
  void apply_overrides();

  QTextEdit* edit_;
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
  bool fills_clip_view_ = false;
};

}  // namespace app::platform
