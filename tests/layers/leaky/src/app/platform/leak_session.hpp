#include "chat/session/whisper_names.hpp"
