#pragma once

#include <expected>
#include <string>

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

}  // namespace update_bridge
