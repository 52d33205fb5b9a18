#pragma once

#include <cstdint>

namespace app::connection {

// How far a session has come, as the window's connection overlay shows it.
enum class ConnectionStage : std::uint8_t {
  Offline = 0,      // no session
  SigningIn = 1,    // signing in to Battle.net
  FindingGame = 2,  // finding the StarCraft II game account
  Connecting = 3,   // connecting to the game's chat server
  JoiningChat = 4,  // joining chat
  Connected = 5,
};

}  // namespace app::connection
