#include "app/desktop/shell/window.hpp"
