#pragma once

#include <expected>
#include <string>
#include <string_view>

// Failures of the updater are texts for the user: they travel in the
// "message" of an update event and are shown in the update panel as they
// are. Kept apart from error::Error, whose kinds belong to the chat
// protocol and render with protocol prefixes.
namespace update_bridge {

struct UpdateError {
  // What went wrong, e.g. "The update's signature is not valid."
  std::string description;
  // What the user can do about it; empty when there is nothing to add.
  std::string recovery_suggestion;
  friend bool operator==(const UpdateError&, const UpdateError&) = default;
};

template <class T>
using UpdateResult = std::expected<T, UpdateError>;

inline std::unexpected<UpdateError> update_failure(std::string description) {
  return std::unexpected(UpdateError{std::move(description), {}});
}

// Text from outside (an archive's names, what a library or the network
// says) as a message quotes it: each character that would act instead of
// show made visible, as the window shows text, so that a name can neither
// break the message into lines nor reorder it. A C0 control is its control
// picture, DEL U+2421, the line and paragraph separators U+2424, and a C1
// control, an explicit bidi control or a byte that is not UTF-8 U+FFFD.
// Example: "bin/\x1b[2Jx\ny" is "bin/␛[2Jx␊y". Any thread.
std::string shown_outside_text(std::string_view text);

}  // namespace update_bridge
