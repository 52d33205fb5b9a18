#include "bgs/model/secret_bytes.hpp"
