#include "bgs/model/wiping_allocator.hpp"
#include "error/error.hpp"
