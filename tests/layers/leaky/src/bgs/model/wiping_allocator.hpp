#include "wire/wiping_allocator.hpp"
