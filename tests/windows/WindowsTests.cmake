# (Included by the top CMakeLists.txt for a Windows cross-build.)
# The core's unit tests built for Windows and run under Wine
# (scripts/wine-test.sh): GoogleTest from Debian's googletest sources, built
# with the mingw toolchain. The test files that run on Windows are listed;
# the rest drive POSIX things (pseudo-terminals, file modes, signals, the
# Linux tslink-cli and tslink-sim) and stay with the Linux build.
set(TSLINK_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TSLINK_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(TSLINK_WINDOWS_TESTS
  test_edit_rules.cpp test_numtext.cpp test_reduce.cpp
  ${TSLINK_WINDOWS_EXTRA_TESTS})
list(TRANSFORM TSLINK_WINDOWS_TESTS PREPEND ${CMAKE_SOURCE_DIR}/tests/core/)
add_executable(tslink_core_tests ${TSLINK_WINDOWS_TESTS})
target_link_libraries(tslink_core_tests PRIVATE tslink_core gtest gtest_main gmock)
target_compile_definitions(tslink_core_tests PRIVATE TSLINK_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
