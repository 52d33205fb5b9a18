#include "bgs/frame.hpp"
