#pragma once

#include <QFont>
#include <QString>
#include <QTextFormat>

#include <cstddef>

#include <optional>
#include <utility>
#include <vector>

#include "app/platform/color.hpp"

class QTextCursor;
class QTextDocument;

namespace app::platform {

enum class TextAlignment { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

// (The constructors let callers name only the leading attributes.)
struct ParagraphStyle {
  ParagraphStyle(TextAlignment alignment = TextAlignment::Natural, double line_spacing = 0,
                 double paragraph_spacing = 0, double head_indent = 0)
      : alignment(alignment),
        line_spacing(line_spacing),
        paragraph_spacing(paragraph_spacing),
        head_indent(head_indent) {}
  TextAlignment alignment;
  double line_spacing;
  double paragraph_spacing;
  // Where the paragraph's wrapped lines start; its first line starts at 0.
  double head_indent;
  friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// One run of text with its attributes. The text is plain text whatever it
// holds: it is drawn on the line it starts on, its control characters made
// visible and its direction kept to itself (plain_text.hpp). Only a line
// break run ends a line.
struct TextRun {
  TextRun(QString text = {}, QFont font = {}, Color color = {}, ParagraphStyle paragraph = {}, bool underline = false,
          QString user_handle = {})
      : text(std::move(text)),
        font(std::move(font)),
        color(color),
        paragraph(paragraph),
        underline(underline),
        user_handle(std::move(user_handle)) {}
  QString text;
  QFont font;
  Color color;
  ParagraphStyle paragraph;
  bool underline;
  // A value the window attaches to the run (a member's handle) and finds
  // again by hit testing; empty for none.
  QString user_handle;
  // Ends the paragraph instead of showing text; its formats go to the break
  // (its text is "\n", as the string of all runs spells it).
  bool line_break = false;

  static TextRun paragraph_break(QFont font, Color color, ParagraphStyle paragraph) {
    TextRun run(QStringLiteral("\n"), std::move(font), color, paragraph);
    run.line_break = true;
    return run;
  }
};

// The character property that carries a run's user handle.
inline constexpr int kUserHandleProperty = QTextFormat::UserProperty + 1;

// The Qt formats of runs, made once per distinct look and handed out again:
// a document hashes a format it has not seen, and building one sets a dozen
// properties, which a line of a busy transcript would otherwise pay for
// every run. Keeps the most recent looks. Main thread only.
class TextFormats {
 public:
  // A run's text, and the marks that isolate it (in a look of their own
  // only where that look differs).
  struct RunLook {
    QTextCharFormat text;
    QTextCharFormat marks;
    bool own_marks = false;
  };
  const RunLook& chars(const TextRun& run);
  const QTextBlockFormat& block(const ParagraphStyle& paragraph);

 private:
  struct Chars {
    QFont font;
    Color color;
    bool underline;
    QString user_handle;
    RunLook look;
  };
  struct Block {
    ParagraphStyle paragraph;
    QTextBlockFormat format;
  };
  static constexpr std::size_t kKept = 32;
  std::vector<Chars> chars_;
  std::vector<Block> blocks_;
  std::size_t next_chars_ = 0;
  std::size_t next_block_ = 0;
};

// A string with attributes per run; runs never inherit from each other. A
// paragraph takes the style of the run it starts with.
class AttributedString {
 public:
  void append(TextRun run) { runs_.push_back(std::move(run)); }
  const std::vector<TextRun>& runs() const { return runs_; }
  std::vector<TextRun>& runs() { return runs_; }
  // The plain text of all runs, e.g. "JOIN" for runs "JO" and "IN".
  QString string() const;
  // Length of that text in UTF-16 units (a document holding the runs is a
  // little longer: it marks where each run's text begins and ends).
  qsizetype length() const;
  bool empty() const { return runs_.empty(); }
  // Fills `doc` with the runs, each run's text as shown_plain_text shows it.
  void write_to(QTextDocument& doc) const;
  // Inserts the runs at the cursor, which ends up after them.
  void insert_at(QTextCursor& cursor) const;
  void insert_at(QTextCursor& cursor, TextFormats& formats) const;

 private:
  std::vector<TextRun> runs_;
};

}  // namespace app::platform
