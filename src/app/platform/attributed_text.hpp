#pragma once

#include <QFont>
#include <QString>

#include <optional>
#include <vector>

#include "app/platform/color.hpp"

class QTextDocument;

namespace app::platform {

enum class TextAlignment { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

struct ParagraphStyle {
  TextAlignment alignment = TextAlignment::Natural;
  double line_spacing = 0;
  double paragraph_spacing = 0;
  friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// One run of text with its attributes.
struct TextRun {
  QString text;
  QFont font;
  Color color;
  ParagraphStyle paragraph;
  bool underline = false;
};

// A string with attributes per run; runs never inherit from each other.
class AttributedString {
 public:
  void append(TextRun run) { runs_.push_back(std::move(run)); }
  const std::vector<TextRun>& runs() const { return runs_; }
  std::vector<TextRun>& runs() { return runs_; }
  // The plain text of all runs, e.g. "JOIN" for runs "JO" and "IN".
  QString string() const;
  // Length in UTF-16 units, as Qt counts it.
  qsizetype length() const { return string().size(); }
  bool empty() const { return runs_.empty(); }
  // Fills `doc` with the runs.
  void write_to(QTextDocument& doc) const;

 private:
  std::vector<TextRun> runs_;
};

}  // namespace app::platform
