/*
 * Stands in for the panel as the receiver of update events, storing each JSON text in arrival
 * order and parsing it again whenever a test asks.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "update_bridge/update_bridge.hpp"

namespace update_test {

// Keeps every update event it receives, as text and parsed.
class RecordingSink : public update_bridge::UpdateEventSink {
 public:
  void valtrice_sparkle_event(std::string_view json) override {
    // Stored before the callback runs, so on_event can already read this event through last().
    texts.emplace_back(json);
    if (on_event) on_event(json);
  }

  nlohmann::json event(std::size_t i) const { return nlohmann::json::parse(texts.at(i)); }
  // Needs at least one event: back() on an empty vector is undefined, while event() throws.
  nlohmann::json last() const { return nlohmann::json::parse(texts.back()); }
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const auto& t : texts) out.push_back(nlohmann::json::parse(t).value("kind", ""));
    return out;
  }

  std::vector<std::string> texts;
  std::function<void(std::string_view)> on_event;
};

}  // namespace update_test
