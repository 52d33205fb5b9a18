#pragma once

#include <string>

namespace desktop_test {

// Where the build generated the window's images, e.g.
// "/home/me/valtrice/build/Resources/images". Only test_images.cpp is
// compiled with the build folder's path, so the compiler cache serves every
// test that draws with them to a checkout in another folder.
std::string images_dir();

}  // namespace desktop_test
