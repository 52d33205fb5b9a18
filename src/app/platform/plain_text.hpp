#pragma once

#include <QFont>
#include <QString>

// Text from outside the program (names, lines, reasons, titles, notes) as
// the window draws it. Every view that shows text (labels, attributed runs,
// buttons, tooltips) passes it through here, so a name or a line can
// neither forge a line of its own, nor reorder the text beside it, nor be
// read as markup. Pure; any thread.
namespace app::platform {

// The first strong isolate and its end (Unicode's FSI and PDI): the text
// between them takes its own direction and leaves its neighbours' alone.
inline constexpr char16_t kFirstStrongIsolate = 0x2068;
inline constexpr char16_t kPopDirectionalIsolate = 0x2069;

// The text with each character that would act instead of show made
// visible: a C0 control as its control picture (a tab as a space), DEL as
// U+2421, the line and paragraph separators as U+2424, and a C1 control or
// an explicit bidi control (embedding, override, isolate) as U+FFFD.
// Example: "Ann\r\n[1:00 PM] Bob" is "Ann␍␊[1:00 PM] Bob"; "\u202Eexe.live"
// is "\uFFFDexe.live".
QString visible_controls(const QString& text);

// The text as one line drawn among others: its controls made visible and
// the whole isolated (FSI … PDI); the empty text stays empty.
// Example: "Bob" is "\u2068Bob\u2069".
QString shown_plain_text(const QString& text);

// As shown_plain_text, cut with "…" where it would pass `width` in `font`.
QString elided_plain_text(const QString& text, const QFont& font, double width);

// A tooltip Qt shows literally: controls made visible, and a text that Qt
// would take for markup given as HTML that spells it out.
// Example: "<b>Crew</b>" becomes HTML whose text is "<b>Crew</b>"; "Crew"
// stays as it is.
QString plain_tool_tip_text(const QString& text);

// What a view shows once the isolate marks are taken away: what a reader
// sees, for tests and diagnostics.
// Example: "\u2068Bob\u2069: hi" is "Bob: hi".
QString without_isolates(QString shown);

}  // namespace app::platform
