# Compiler flags of a fuzzing build (-DVALTRICE_FUZZ=ON), included by the
# top-level CMakeLists before any library is defined, so that every library a
# fuzz target links carries libFuzzer's coverage and the sanitizers.

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VALTRICE_FUZZ needs clang (configure with CC=clang-16 CXX=clang++-16)")
endif()
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  # libstdc++ 12 offers <expected> only when __cpp_concepts says 202002, and
  # its std::expected needs conditionally trivial destructors, which clang
  # implements from version 16 on.
  message(FATAL_ERROR "VALTRICE_FUZZ needs clang 16 or newer: older clang cannot compile "
                      "libstdc++'s std::expected")
endif()
if(VALTRICE_SANITIZE)
  message(FATAL_ERROR "VALTRICE_FUZZ brings its own sanitizers; leave VALTRICE_SANITIZE off")
endif()

# Clang 16 to 18 implement everything libstdc++ 12's <expected> relies on but
# still announce concepts as 201907, which hides std::expected; announce the
# level they do support.
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>
                      $<$<COMPILE_LANGUAGE:CXX>:-Wno-builtin-macro-redefined>
                      $<$<COMPILE_LANGUAGE:CXX>:-Wno-macro-redefined>)
endif()

# Coverage for libFuzzer everywhere; the fuzzer's own main is linked only into
# the fuzz targets (fuzz/CMakeLists.txt), so the build-time generators still
# run as ordinary programs. Optimised whatever the build type, as fuzzing
# builds are: unoptimised, the sanitizers took the release notes' target
# 8 to 14 s over its largest inputs, which a short hang limit must not
# count as a finding.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined -O1)
add_link_options(-fsanitize=address,undefined)
