#pragma once

// How far establishment has come; read and written by the one place each
// record kind is handled (receive.cpp) and by establishment's own steps
// (establish.cpp). Network thread only.

#include <cstdint>
#include <optional>
#include <utility>

#include "bgs/deployment_settings.hpp"
#include "chat/chat_channel.hpp"
#include "chat/session/live_chat.hpp"
#include "native/model/identity.hpp"

namespace chat::session {

struct LiveChat::Progress {
  Progress(ChatChannel first, const bgs::DeploymentSettings& s) : target(std::move(first)), settings(s) {}

  ChatChannel target;
  const bgs::DeploymentSettings& settings;
  bool cache_answered = false;
  bool selection_sent = false;
  bool selection_confirmed = false;
  bool statistics_subscribed = false;
  bool lists_requested = false;
  bool last_conference_page = false;
  bool channel_list_seen = false;
  bool join_sent = false;
  bool joined = false;
  std::uint8_t joined_slot = 0;
  std::optional<native::model::ToonHandle> confirmed_toon;

  bool ready() const { return cache_answered && selection_sent && selection_confirmed; }
};

}  // namespace chat::session
