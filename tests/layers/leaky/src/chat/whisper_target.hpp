#include "native/model/whisper_target.hpp"
