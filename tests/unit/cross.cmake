# The unit tests of a cross build, run by the native build's tests under the
# platform's emulator (qemu's user emulation): GoogleTest is built here from
# Debian's googletest sources, for the platform.
#  - qor_unit: every unit test, compiled as the library is (no contraction);
#  - qor_unit_fused: the tests of the four-point interpolation, the phasor
#    and vline~~ compiled with -ffp-contract=fast, as GCC compiles for arm64
#    by default. Their exact expectations fail there, which the native test
#    list checks: it shows that the library's results depend on the build
#    keeping contraction off, and that the unit tests would notice.
set(QOR_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest's sources (Debian: googletest)")
if(NOT EXISTS "${QOR_GTEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "QOR_BUILD_CROSS_UNIT: no GoogleTest sources in ${QOR_GTEST_SOURCE_DIR} (Debian: googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QOR_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

file(GLOB QOR_CROSS_UNIT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/unit/*.cpp)
function(qor_cross_unit target fp_flags)
  add_executable(${target} ${ARGN})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${fp_flags} -Wall -Wextra)
  target_link_libraries(${target} PRIVATE gtest_main)
  add_dependencies(qor_dp ${target})
endfunction()
qor_cross_unit(qor_unit "${QOR_FP_FLAGS}" ${QOR_CROSS_UNIT_SOURCES})
qor_cross_unit(qor_unit_fused "-ffp-contract=fast;-fno-fast-math"
  ${PROJECT_SOURCE_DIR}/tests/unit/test_tables.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/test_generators.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/test_vline.cpp)
