# tests/win32_*.cpp on the build host: the Windows console backend's pure
# parts (keys, colours, cursor shapes, country block, message line ends),
# the PATH walk with both hosts' separators, and this host's file services.
# Included from tests/CMakeLists.txt; the cross build runs the same tests
# under wine (cmake/windows.cmake).
file(GLOB win32_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win32_*_test.cpp)
if(win32_tests)
  add_executable(win32_tests ${win32_tests} ${PROJECT_SOURCE_DIR}/platform/win32/console_parts.cpp)
  target_link_libraries(win32_tests PRIVATE platform_core platform_files
    talvern_common GTest::gtest_main)
  gtest_discover_tests(win32_tests DISCOVERY_TIMEOUT 60)
endif()
