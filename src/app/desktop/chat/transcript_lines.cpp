/*
 * Turns a transcript entry into styled segments, and a fade step into an alpha. An entry first has
 * to pass the options' filter; then the optional time prefix, the segments of its kind and a
 * closing line break are appended in drawing order. Chat text is split further into plain runs and
 * lobby links. No state is kept here between calls.
 */
#include "app/desktop/chat/transcript_lines.hpp"

#include <utility>

#include "app/desktop/controls/text_style.hpp"
#include "chat/player_names.hpp"

// Every kind of line is drawn: a kind left out of the switch below stops the
// build rather than drawing nothing.
#pragma GCC diagnostic error "-Wswitch"

namespace app::desktop {
namespace {

constexpr platform::Color kPrimary{0.84, 0.88, 0.94, 1.0};
constexpr platform::Color kSecondary{0.49, 0.56, 0.66, 1.0};
constexpr platform::Color kNotice{0.42, 0.76, 0.95, 1.0};
constexpr platform::Color kMembershipMark{0.28, 0.82, 0.52, 1.0};
constexpr platform::Color kAuthor{0.2, 0.66, 0.94, 1.0};
constexpr platform::Color kError{0.95, 0.44, 0.36, 1.0};
constexpr platform::Color kLink{1.0, 0.72, 0.3, 1.0};

// The length is passed along, so the bytes need no terminating null.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Starts without underline, author handle or line end; callers that need one set it afterwards.
TranscriptSegment segment(QString text, TranscriptFont font, platform::Color color) {
  return {std::move(text), font, color, false, std::nullopt, false};
}

// A message body: plain runs in the body font, lobby-link labels in the name
// font, link colour and underlined. The links only look like links.
void add_message_body(std::vector<TranscriptSegment>& out, std::string_view message) {
  for (const BodyRun& run : split_message_body(message)) {
    // Runs index the bytes of the UTF-8 message, so the slice is taken before the conversion;
    // positions in the QString differ once a character takes several bytes.
    const QString text = qs(message.substr(run.start, run.length));
    if (run.kind == BodyRun::Kind::Text) {
      out.push_back(segment(text, TranscriptFont::Body, kPrimary));
    } else {
      TranscriptSegment link = segment(text, TranscriptFont::Name, kLink);
      link.underline = true;
      out.push_back(std::move(link));
    }
  }
}

}  // namespace

QString timestamp_prefix(const std::string& time) { return QStringLiteral("[") + qs(time) + QStringLiteral("]  "); }

std::optional<TranscriptLine> transcript_line(const TranscriptEntry& entry, const TranscriptOptions& options) {
  if (!line_shown(entry, options)) return std::nullopt;
  TranscriptLine line;
  auto& out = line.segments;
  if (options.show_timestamps) {
    QString prefix = timestamp_prefix(entry.time);
    // Read before the prefix is moved away below. "[9:05 AM]  " gives 11, which later tells the
    // style that a prefix is there and which indent belongs to it.
    line.prefix_length = prefix.size();
    out.push_back(segment(std::move(prefix), TranscriptFont::Time, kSecondary));
  }
  // The only break of the line: every other segment is plain text that
  // the view keeps on it.
  const auto end_of_line = [](platform::Color color) {
    TranscriptSegment end = segment(QStringLiteral("\n"), TranscriptFont::Body, color);
    end.line_end = true;
    return end;
  };
  const TranscriptBody::Value& body = entry.body.value;
  switch (entry.body.kind()) {
    case TranscriptBody::Kind::Notice: {
      const auto& notice = std::get<TranscriptBody::Notice>(body);
      out.push_back(segment(qs(notice.text), TranscriptFont::Body, kNotice));
      out.push_back(end_of_line(kPrimary));
      break;
    }
    case TranscriptBody::Kind::Membership: {
      const auto& member = std::get<TranscriptBody::Membership>(body);
      out.push_back(segment(QStringLiteral("\u2022  "), TranscriptFont::Name, kMembershipMark));
      out.push_back(segment(qs(member.text), TranscriptFont::Body, kSecondary));
      out.push_back(end_of_line(kPrimary));
      break;
    }
    case TranscriptBody::Kind::Chat: {
      const auto& message = std::get<TranscriptBody::Chat>(body);
      TranscriptSegment name =
          segment(qs(chat::shown_name(message.author.visible_name())), TranscriptFont::Name, kAuthor);
      // Only the name carries the author's id; the colon and the message stay without a handle.
      name.user_handle = message.author.id;
      out.push_back(std::move(name));
      out.push_back(segment(QStringLiteral(":  "), TranscriptFont::Body, kSecondary));
      add_message_body(out, message.text);
      out.push_back(end_of_line(kPrimary));
      break;
    }
    case TranscriptBody::Kind::Error: {
      const auto& error = std::get<TranscriptBody::Error>(body);
      out.push_back(segment(QStringLiteral("!  "), TranscriptFont::Name, kError));
      out.push_back(segment(qs(error.text), TranscriptFont::Body, kError));
      // The break takes the error colour too, so everything after the time prefix has one colour.
      out.push_back(end_of_line(kError));
      break;
    }
  }
  return line;
}

double fade_alpha(int step) {
  // Both ends are settled first, so s below lies strictly between 0 and 1.
  if (step >= kFadeSteps) return 1.0;
  if (step <= 0) return 0.0;
  // The cast keeps the division from truncating to 0. Step 3 gives s = 0.214 and an alpha of about
  // 0.118; step 11 mirrors it with 0.882.
  const double s = double(step) / kFadeSteps;
  return s * s * (3 - 2 * s);
}

}  // namespace app::desktop
