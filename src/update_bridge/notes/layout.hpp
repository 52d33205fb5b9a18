#pragma once

#include <QFont>
#include <QTextFormat>
#include <QTextOption>

#include <chrono>
#include <functional>

#include "update_bridge/notes/bounds.hpp"
#include "update_bridge/notes/wanted.hpp"

class QTextDocument;

// The notes' document laid out as the update panel's view shows it, on the
// converting thread, a part at a time.
namespace update_bridge {

// How the view draws the notes: its default font, which the notes' own
// fonts fall back on, and what it lays text out in: the width of its text
// (none for notes not laid out), the margins of its root frame (the
// view's insets) and its wrapping; and the processor time the converting
// thread may have spent, from the conversion's start, before Qt lays out
// another part of the notes, as `clock` reads it (the thread's own
// processor time when empty; a test's own to see where a budget cuts).
struct NotesLayout {
  QFont font;
  qreal width = -1;
  QTextFrameFormat frame;
  QTextOption wrapping;
  std::chrono::nanoseconds budget = kConversionBudget;
  std::function<std::chrono::nanoseconds()> clock = nullptr;

  // What `view`, the document a view shows, uses now. Thread of `view`.
  static NotesLayout of(const QTextDocument& view);
};

enum class Laid { Whole, Cut, Unwanted };

// The processor time the converting thread has spent, as `layout` reads it.
std::chrono::nanoseconds spent(const NotesLayout& layout);

// Lays `notes` out as `layout` says, on the calling thread, which had
// spent `started` of its processor time when the conversion began: a part
// at a time, the notes ending before the part the budget would not cover
// (Laid::Cut), or stopping once no longer `wanted`. Thread of `notes`.
Laid lay_out(QTextDocument& notes, const NotesLayout& layout, std::chrono::nanoseconds started,
             const StillWanted& wanted);

}  // namespace update_bridge
