/*
 * Turns connection stages, error texts and clock ticks into plain values ready to draw. A stage
 * selects a row of one table, and both the step line and the bar's limits come from that row's
 * count of finished steps, so they agree. Error texts first lose their extra white space and are
 * then split into segments, ending either as four picked pieces or as a shortened copy. Only the
 * progress bar keeps state between calls: enter() sets its limits, and repeated advance() calls
 * move the shown fraction toward them until one returns false.
 */
#include "app/desktop/connection/connection_presentation.hpp"

#include <fmt/format.h>
#include <unicode/utf8.h>

#include <vector>

namespace app::desktop {

namespace {

// Stage n is read from row n - 1, so the rows must stay in the order of the stage values 1 to 5.
constexpr StagePresentation kStages[] = {
    {"SIGNING IN", "Signing in to your Battle.net account.", 0, false},
    {"FINDING YOUR GAME", "Looking up your StarCraft II account.", 1, false},
    {"CONNECTING", "Connecting to StarCraft II.", 2, false},
    {"JOINING CHAT", "Loading your channels and friends.", 3, false},
    {"CONNECTED", "Chat is ready.", 4, true},
};
// Has to equal the finished count of the last row, as the bar's fractions and the step line are
// both reckoned from it.
constexpr int kSteps = 4;

// The next scalar value of UTF-8 text at `i` and its length in bytes; a
// byte that starts no well-formed sequence counts as one value of its own,
// U+FFFD.
std::pair<char32_t, std::size_t> next_scalar(std::string_view text, std::size_t i) {
  std::size_t next = i;
  UChar32 c;
  U8_NEXT(text.data(), next, text.size(), c);
  // U8_NEXT may have moved `next` past several bytes of a malformed sequence. Returning 1 instead
  // of next - i makes the caller resume at the very next byte, so none is skipped.
  if (c < 0) return {0xFFFD, 1};
  return {char32_t(c), next - i};
}

// The White_Space property of Unicode.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A run of white space is only remembered, and written as one space when another character
// follows. That drops it at both ends: "  a \n b " becomes "a b". Malformed bytes are copied
// unchanged.
std::string collapse_white_space(std::string_view text) {
  std::string out;
  bool gap = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, length] = next_scalar(text, i);
    if (is_white_space(c)) {
      gap = !out.empty();
    } else {
      if (gap) out += ' ';
      gap = false;
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

// Keeps empty pieces, so "a; ; b" split at "; " gives "a", "" and "b". The pieces are views into
// `text`, which must outlive them. The separator must not be empty, since it would match at 0 each
// time and the loop would not end.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + separator.size());
  }
}

std::string_view up_to_comma(std::string_view text) { return text.substr(0, text.find(',')); }

std::string_view after_last_path(std::string_view text) {
  const std::size_t at = text.rfind("::");
  return at == std::string_view::npos ? text : text.substr(at + 2);
}

}  // namespace

std::optional<StagePresentation> stage_presentation(connection::ConnectionStage stage) {
  const auto n = static_cast<int>(stage);
  // Checked before indexing, because the enum may hold a value with no row.
  if (n < 1 || n > 5) return std::nullopt;
  return kStages[n - 1];
}

std::string step_text(connection::ConnectionStage stage) {
  const auto row = stage_presentation(stage);
  if (!row || row->connected) return {};
  return fmt::format("Step {} of {}", row->completed + 1, kSteps);
}

// The first value, type and route found are kept, while a later field replaces an earlier one. The
// picked value, field and type are views into `collapsed`, so that string has to stay unchanged
// until the result is formatted.
std::string connection_error_summary(std::string_view text) {
  const std::string collapsed = collapse_white_space(text);
  std::optional<std::string_view> value, field, type;
  std::optional<std::string> route;
  for (std::string_view segment : split(collapsed, "; ")) {
    if (!value && segment.find("decoded value") != std::string_view::npos) {
      constexpr std::string_view prefix = "bsn protocol error: ";
      while (segment.starts_with(prefix)) segment.remove_prefix(prefix.size());
      value = segment;
    }
    // The offsets 6, 5 and 13 used here and below are the lengths of the prefixes just matched.
    // Cutting at the comma comes first: "a::B (#3, struct)" becomes "a::B (#3" and then "B (#3".
    if (segment.starts_with("field ")) field = after_last_path(up_to_comma(segment.substr(6)));
    if (!type && segment.starts_with("type ")) type = after_last_path(up_to_comma(segment.substr(5)));
    if (!route && segment.starts_with("native route ")) {
      // The piece before the first comma, then the next one.
      const std::string_view rest = segment.substr(13);
      const std::size_t comma = rest.find(',');
      route = std::string(rest.substr(0, comma));
      if (comma != std::string_view::npos) *route += " " + std::string(up_to_comma(rest.substr(comma + 1)));
    }
  }
  if (value && field && type && route) return fmt::format("{} · {} · {} · {}", *value, *field, *type, *route);

  constexpr std::size_t kLongest = 72;
  // Counting scalar values instead of bytes keeps the cut from splitting a UTF-8 sequence. A text
  // of 72 is returned whole; one of 73 keeps 71 and gains the ellipsis, so it is 72 long again.
  std::size_t scalars = 0;
  std::size_t cut = 0;  // the byte offset after the 71st scalar
  for (std::size_t i = 0; i < collapsed.size(); ++scalars) {
    i += next_scalar(collapsed, i).second;
    if (scalars + 1 == kLongest - 1) cut = i;
  }
  if (scalars <= kLongest) return collapsed;
  return collapsed.substr(0, cut) + "…";
}

void ConnectionProgress::enter(const StagePresentation& stage) {
  if (stage.connected) {
    shown = floor = ceiling = 1.0;
    return;
  }
  // `shown` is left alone, so the bar glides to the new floor instead of jumping. With 2 steps
  // done the limits are 0.5 and 0.75; the cast to double matters, as 2 / 4 in integers would be 0.
  floor = stage.completed / double(kSteps);
  ceiling = (stage.completed + 1) / double(kSteps);
}

bool ConnectionProgress::advance() {
  if (floor - shown > kPoint) {
    shown += (floor - shown) * 0.18;
  } else if (floor > shown) {
    shown = floor;
  } else if (ceiling - shown > kPoint) {
    shown += (ceiling - shown) * 0.022;
  } else {
    return false;
  }
  return true;
}

}  // namespace app::desktop
