#include "native/model/chat_records.hpp"
