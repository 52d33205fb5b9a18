#pragma once

#include <QFont>
#include <QTextFormat>
#include <QTextOption>

#include <chrono>
#include <functional>
#include <limits>
#include <optional>

#include "update_bridge/notes/bounds.hpp"
#include "update_bridge/notes/wanted.hpp"

class QTextDocument;

// The notes' document laid out as the update panel's view shows it, on the
// converting thread, a part at a time.
namespace update_bridge {

// What the layout of the notes may cost the converting thread, in its
// own processor time: as much as laying out kLayoutBudget notes of
// reference (a paragraph and a list of changes, some 1,500 characters in
// the notes' own font) costs the same thread just before, read by the same
// clock. The stages before the layout are bounded by their counts and not
// timed; the layout, which no count foresees whole, is timed against what
// an ordinary note's layout costs the machine now: on a busy machine, or
// a slower one, or read by a clock that runs fast, the budget grows with
// the reference, and notes come out the same. The heaviest notes as authors
// write them lay out in under half of it (a changelog of 150 KB with an
// emoji on every entry, 40 to 45 %, whatever the load), the others in a
// fifth or less; a calm machine's reference costs some 0.3 ms, which makes
// the budget some 450 ms there.
inline constexpr double kLayoutBudget = 1600;
// No budget: the layout lays all the notes out, as the counts keep them
// (the tests' and the shapes' measure of what the counts keep).
inline constexpr double kUnboundedLayout = std::numeric_limits<double>::infinity();

// How the view draws the notes: its default font, which the notes' own
// fonts fall back on, and what it lays text out in: the width of its text
// (none for notes not laid out), the margins of its root frame (the
// view's insets) and its wrapping; and what the layout may spend
// (`budget`, in layouts of the note of reference), as `clock` reads the
// converting thread's processor time: the thread's own when empty, a
// test's own to see where a budget cuts. A reading the clock cannot make
// (none) is replaced by the system's monotonic time from then on, which
// runs no slower than the thread's processor time: the budget then cuts
// sooner, never later.
struct NotesLayout {
  QFont font;
  qreal width = -1;
  QTextFrameFormat frame;
  QTextOption wrapping;
  double budget = kLayoutBudget;
  std::function<std::optional<std::chrono::nanoseconds>()> clock = nullptr;

  // What `view`, the document a view shows, uses now. Thread of `view`.
  static NotesLayout of(const QTextDocument& view);
};

enum class Laid { Whole, Cut, Unwanted };

// The processor time the calling thread has spent, none when it cannot be
// read.
std::optional<std::chrono::nanoseconds> thread_processor_time();

// Lays `notes` out as `layout` says, on the calling thread: a part at a
// time, the notes ending before the part the budget would not cover
// (Laid::Cut), or stopping once no longer `wanted`. Thread of `notes`.
Laid lay_out(QTextDocument& notes, const NotesLayout& layout, const StillWanted& wanted);

}  // namespace update_bridge
