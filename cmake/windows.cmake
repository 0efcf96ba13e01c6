# The Windows console build: the console backend, talvern.exe beside
# dreskal.exe, and the tests that run under wine. Included from the top-level
# CMakeLists.txt when the target is Windows (cmake/mingw-w64.cmake);
# scripts/build-windows.sh is the one command that builds it all.

# GetLocaleInfoEx and the other calls of the backend are there from Windows 7 on.
add_compile_definitions(_WIN32_WINNT=0x0601)

add_library(platform_console STATIC
  ${PROJECT_SOURCE_DIR}/platform/win32/console.cpp
  ${PROJECT_SOURCE_DIR}/platform/win32/console_parts.cpp
  ${PROJECT_SOURCE_DIR}/platform/cell_screen.cpp
  ${PROJECT_SOURCE_DIR}/platform/cp437.cpp)
target_include_directories(platform_console PUBLIC ${PROJECT_SOURCE_DIR})

add_library(platform_memory STATIC
  ${PROJECT_SOURCE_DIR}/platform/memory.cpp
  ${PROJECT_SOURCE_DIR}/platform/cell_screen.cpp
  ${PROJECT_SOURCE_DIR}/platform/cp437.cpp)
target_include_directories(platform_memory PUBLIC ${PROJECT_SOURCE_DIR})

if(EXISTS ${PROJECT_SOURCE_DIR}/menu/core/main.cpp)
  add_executable(talvern ${PROJECT_SOURCE_DIR}/menu/core/main.cpp)
  target_link_libraries(talvern PRIVATE talvern_lib platform_console)
  set_target_properties(talvern PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()

# ---- Tests under wine ----
enable_testing()

# GoogleTest from its sources (Debian's googletest package), built with the
# cross compiler. Without them the cross build makes the programs only.
set(TALVERN_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
if(NOT EXISTS ${TALVERN_GTEST_SOURCE}/CMakeLists.txt)
  message(STATUS "No GoogleTest sources in ${TALVERN_GTEST_SOURCE}: the Windows tests are not built")
  return()
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TALVERN_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Every test of the cross build runs in one wine prefix of the build tree,
# made at the first run.
set(TALVERN_WINE_ENVIRONMENT WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all)

# The backend's pure parts, on the system they are for.
file(GLOB win32_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/win32_*_test.cpp)
if(win32_tests)
  add_executable(win32_tests ${win32_tests})
  target_link_libraries(win32_tests PRIVATE platform_console talvern_common gtest_main)
  add_test(NAME win32_tests_under_wine COMMAND win32_tests)
  set_tests_properties(win32_tests_under_wine PROPERTIES
    ENVIRONMENT "${TALVERN_WINE_ENVIRONMENT}" TIMEOUT 300 RESOURCE_LOCK wineprefix)
endif()
