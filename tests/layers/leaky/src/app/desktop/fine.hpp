#include "app/connection/client_event.hpp"
#include "chat/chat_user.hpp"
#include "chat/player_names.hpp"
#include "chat/whisper_target.hpp"
