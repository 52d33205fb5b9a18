#include "app/desktop/model/leak_upward.hpp"
