#include "font_calls.hpp"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

namespace update_test {
namespace {

thread_local FontCalls* counting = nullptr;

// The library's own definition of `name`, which the one here stands in
// front of.
template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

FontCalls::FontCalls() { counting = this; }
FontCalls::~FontCalls() { counting = nullptr; }

}  // namespace update_test

// Qt reaches these through the dynamic linker, which finds the program's
// own first. FreeType's types are opaque here.
extern "C" {

int FT_New_Face(void* library, const char* path, long index, void** face) {
  static const auto real = update_test::next<int (*)(void*, const char*, long, void**)>("FT_New_Face");
  if (update_test::counting != nullptr) ++update_test::counting->faces_opened;
  return real(library, path, index, face);
}

int FT_New_Memory_Face(void* library, const unsigned char* data, long size, long index, void** face) {
  static const auto real =
      update_test::next<int (*)(void*, const unsigned char*, long, long, void**)>("FT_New_Memory_Face");
  if (update_test::counting != nullptr) ++update_test::counting->faces_opened;
  return real(library, data, size, index, face);
}

FcFontSet* FcFontSort(FcConfig* config, FcPattern* pattern, FcBool trim, FcCharSet** csp, FcResult* result) {
  static const auto real =
      update_test::next<FcFontSet* (*)(FcConfig*, FcPattern*, FcBool, FcCharSet**, FcResult*)>("FcFontSort");
  if (update_test::counting != nullptr) ++update_test::counting->fallback_searches;
  return real(config, pattern, trim, csp, result);
}

FcBool FcCharSetHasChar(const FcCharSet* characters, FcChar32 c) {
  static const auto real = update_test::next<FcBool (*)(const FcCharSet*, FcChar32)>("FcCharSetHasChar");
  if (update_test::counting != nullptr) ++update_test::counting->charset_lookups;
  return real(characters, c);
}

// HarfBuzz's types are opaque here too.
int hb_shape_full(void* font, void* buffer, const void* features, unsigned int count, const char* const* shapers) {
  static const auto real =
      update_test::next<int (*)(void*, void*, const void*, unsigned int, const char* const*)>("hb_shape_full");
  if (update_test::counting != nullptr) ++update_test::counting->runs_shaped;
  return real(font, buffer, features, count, shapers);
}

}  // extern "C"
