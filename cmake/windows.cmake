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

# The tests run the cross-built compiler by its Windows name (wine's drive Z:
# is the root of this machine).
string(REPLACE "/" "\\\\" windows_dreskal "Z:${CMAKE_BINARY_DIR}/dreskal.exe")

# The menu program's tests on the in-memory backend, but for the ones that
# make directories and links with POSIX calls (the data file search and the
# batch file tests; the search along PATH is checked under wine by
# tests/e2e/windows_smoke.sh instead). Their fixture runs the cross-built
# dreskal.exe through cmd.exe.
file(GLOB menu_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/menu_*.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
list(FILTER menu_tests EXCLUDE REGEX "/menu_(data_file|submit)_test\\.cpp$")
if(menu_tests AND TARGET dreskal)
  add_executable(talvern_tests ${menu_tests})
  target_include_directories(talvern_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # -Wno-restrict: the cross compiler's GCC 12 library warns falsely about
  # the tests' string building at -O2 (GCC bug 105329).
  target_compile_options(talvern_tests PRIVATE
    -include ${PROJECT_SOURCE_DIR}/tests/win32_posix_shim.h -Wno-restrict)
  target_link_libraries(talvern_tests PRIVATE talvern_lib platform_memory gtest_main)
  target_compile_definitions(talvern_tests PRIVATE
    DRESKAL_BINARY="${windows_dreskal}"
    EXAMPLES_DIR="Z:${PROJECT_SOURCE_DIR}/examples")
  add_dependencies(talvern_tests dreskal)
  # The search along PATH of this test is written with the Linux separators.
  add_test(NAME talvern_tests_under_wine
    COMMAND talvern_tests --gtest_filter=-StartupTest.ADataFileInAPathDirectoryIsUsed)
  # The fixture removes its directory before the data file in it is closed,
  # which Windows refuses; the directories left in the prefix go afterwards.
  file(WRITE ${CMAKE_BINARY_DIR}/remove_test_directories.cmake
    "file(GLOB left \"${CMAKE_BINARY_DIR}/wineprefix/drive_c/users/*/Temp/talvern-test-*\")\n"
    "if(left)\n  file(REMOVE_RECURSE \${left})\nendif()\n")
  add_test(NAME wine_test_directories_removed
    COMMAND ${CMAKE_COMMAND} -P ${CMAKE_BINARY_DIR}/remove_test_directories.cmake)
  set_tests_properties(wine_test_directories_removed PROPERTIES FIXTURES_CLEANUP wine_menu_tests)
  set_tests_properties(talvern_tests_under_wine PROPERTIES
    ENVIRONMENT "${TALVERN_WINE_ENVIRONMENT}" TIMEOUT 600 RESOURCE_LOCK wineprefix
    FIXTURES_REQUIRED wine_menu_tests)
endif()

# The menu compiler's tests of its formatter, header, lexer and parser. The
# build, driver and run tests stay out: they take paths and process limits
# the POSIX way; the compiler's whole runs under wine are checked by
# tests/e2e/windows_smoke.sh (the same data file as the Linux build's).
file(GLOB prep_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/prep_*.cpp)
list(FILTER prep_tests EXCLUDE REGEX "/prep_(build|driver|run)_test\\.cpp$")
if(prep_tests AND TARGET dreskal)
  add_executable(dreskal_tests ${prep_tests})
  target_include_directories(dreskal_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(dreskal_tests PRIVATE
    -include ${PROJECT_SOURCE_DIR}/tests/win32_posix_shim.h -Wno-restrict)
  target_compile_definitions(dreskal_tests PRIVATE
    DRESKAL_BINARY="${windows_dreskal}"
    EXAMPLES_DIR="Z:${PROJECT_SOURCE_DIR}/examples")
  target_link_libraries(dreskal_tests PRIVATE dreskal_lib gtest_main)
  add_test(NAME dreskal_tests_under_wine COMMAND dreskal_tests)
  set_tests_properties(dreskal_tests_under_wine PROPERTIES
    ENVIRONMENT "${TALVERN_WINE_ENVIRONMENT}" TIMEOUT 600 RESOURCE_LOCK wineprefix)
endif()
