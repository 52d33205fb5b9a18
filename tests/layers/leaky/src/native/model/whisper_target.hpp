#include "native/model/identity.hpp"
