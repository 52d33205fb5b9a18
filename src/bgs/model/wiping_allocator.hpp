#pragma once

// The Game Service's secrets use the network layer's wiping buffers under
// the names its messages have always used.

#include "wire/wiping_allocator.hpp"

namespace bgs::model {

using wire::wipe_memory;
using wire::WipingAllocator;
using SecretBuffer = wire::SecretBuffer;

}  // namespace bgs::model
