# (Included by the top CMakeLists.txt for a Windows cross-build.)
# The core's unit tests built for Windows and run under Wine
# (scripts/wine-test.sh): GoogleTest from Debian's googletest sources, built
# with the mingw toolchain. The test files that run on Windows are listed
# (their cases that need POSIX things, a FIFO, fork, file modes, are left
# out there by #ifndef _WIN32, and Windows has its own cases of folder
# locations); the rest drive pseudo-terminals, signals, the Linux tslink-cli
# and tslink-sim and stay with the Linux build.
set(TSLINK_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TSLINK_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(TSLINK_WINDOWS_TESTS
  test_codec_csv.cpp test_codec_decode.cpp test_codec_encode.cpp test_coord_line.cpp
  test_csv_import.cpp test_edit_rules.cpp test_format_registry.cpp test_interchange.cpp
  test_job_document.cpp test_jobtext.cpp test_link_protocol.cpp test_numtext.cpp
  test_plan_transform.cpp test_print_layout.cpp test_raw_export.cpp test_rawconv.cpp
  test_reduce.cpp test_field_jobs.cpp
  test_download_journal.cpp test_fieldfiles.cpp test_job_layer.cpp test_line_reader.cpp
  test_raw_file_text.cpp test_settings.cpp
  ${TSLINK_WINDOWS_EXTRA_TESTS})
list(TRANSFORM TSLINK_WINDOWS_TESTS PREPEND ${CMAKE_SOURCE_DIR}/tests/core/)
add_executable(tslink_core_tests ${TSLINK_WINDOWS_TESTS})
target_link_libraries(tslink_core_tests PRIVATE tslink_core gtest gtest_main gmock)
target_compile_definitions(tslink_core_tests PRIVATE TSLINK_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")

# A program that holds a file open for itself alone, as Windows programs
# lock what they have open (tests/windows/wine_cli_test.py).
add_executable(hold_file ${CMAKE_SOURCE_DIR}/tests/windows/hold_file.cpp)
target_link_options(hold_file PRIVATE -municode)
