#include <string>

#include "native/model/friend_records.hpp"
