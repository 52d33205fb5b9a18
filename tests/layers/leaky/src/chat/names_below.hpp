#include <string>

#include "native/model/identity.hpp"
