/*
 * Turns the path macro set at compile time into a string.
 */
#include "test_images.hpp"

namespace desktop_test {

std::string images_dir() { return VALTRICE_IMAGES_DIR; }

}  // namespace desktop_test
