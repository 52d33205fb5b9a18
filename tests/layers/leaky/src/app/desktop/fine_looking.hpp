#include "chat/names_below.hpp"
