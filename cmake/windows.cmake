# The Windows console build: the console backend, talvern.exe beside
# dreskal.exe, and the tests that run under wine. Included from the top-level
# CMakeLists.txt when the target is Windows (cmake/mingw-w64.cmake), after
# the libraries of both programs; scripts/build-windows.sh is the one
# command that builds it all.

# GetLocaleInfoEx and the other calls of the backend are there from Windows 7 on.
add_compile_definitions(_WIN32_WINNT=0x0601)

add_library(platform_console STATIC
  ${PROJECT_SOURCE_DIR}/platform/win32/console.cpp
  ${PROJECT_SOURCE_DIR}/platform/win32/console_parts.cpp)
target_link_libraries(platform_console PUBLIC platform_core)

add_executable(talvern ${PROJECT_SOURCE_DIR}/menu/core/main.cpp)
target_link_libraries(talvern PRIVATE talvern_core platform_picture platform_console)
set_target_properties(talvern PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# What an install copies besides the two programs, beside them in the build
# folder: the starter MENU.BAT and the example menu of cmd.exe commands.
configure_file(${PROJECT_SOURCE_DIR}/examples/MENU.BAT ${CMAKE_BINARY_DIR}/MENU.BAT COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/examples/windows/TALVERN.TXT
  ${CMAKE_BINARY_DIR}/example/TALVERN.TXT COPYONLY)

# ---- Tests under wine ----
enable_testing()

# GoogleTest from its sources (Debian's googletest package), built with the
# cross compiler. Without them the cross build makes the programs only.
set(TALVERN_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
if(NOT EXISTS ${TALVERN_GTEST_SOURCE}/CMakeLists.txt)
  message(STATUS "No GoogleTest sources in ${TALVERN_GTEST_SOURCE}: the Windows tests are not built")
else()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TALVERN_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

  # Every test of the cross build runs in one wine prefix of the build tree,
  # made at the first run.
  set(TALVERN_WINE_ENVIRONMENT WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all)

  # The backend's pure parts and the file services, on the system they are for.
  file(GLOB win32_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/win32_*_test.cpp)
  if(win32_tests)
    add_executable(win32_tests ${win32_tests})
    target_link_libraries(win32_tests PRIVATE platform_console platform_files
      talvern_common gtest_main)
    # The safe answers' batch lines are run by cmd.exe; a program that shows
    # the arguments it got sees what reached a command.
    add_executable(show_args ${PROJECT_SOURCE_DIR}/tests/win32_show_args.cpp)
    string(REPLACE "/" "\\\\" windows_show_args "Z:${CMAKE_BINARY_DIR}/show_args.exe")
    target_compile_definitions(win32_tests PRIVATE SHOW_ARGS_BINARY="${windows_show_args}")
    add_dependencies(win32_tests show_args)
    add_test(NAME win32_tests_under_wine COMMAND win32_tests)
    set_tests_properties(win32_tests_under_wine PROPERTIES
      ENVIRONMENT "${TALVERN_WINE_ENVIRONMENT}" TIMEOUT 300 RESOURCE_LOCK wineprefix)
  endif()

  # The unit tests of both programs on the in-memory backend, but for those
  # that make directories, links, other users' files, signals and resource
  # limits the POSIX way or take paths as narrow strings (the data file
  # search, batch files, and the compiler's build, driver, run, UTF-8 and
  # shared-directory tests), the messages' tests (their file names hold
  # control characters that Windows refuses) and the safe answers' tests
  # (they write answers for the POSIX shell and run them with /bin/sh;
  # cmd.exe's are tests/win32_answer_quoting_test.cpp) and the live preview's
  # (the compiler's watch is Linux's alone; the menu's read again renames
  # over the data file and makes directories the POSIX way). The search along PATH
  # and the compiler's whole runs are checked under wine by
  # tests/e2e/windows_*.sh.
  file(GLOB unit_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/menu_*.cpp
    ${PROJECT_SOURCE_DIR}/tests/prep_*.cpp)
  list(FILTER unit_tests EXCLUDE REGEX
    "/(menu_data_file|menu_submit|menu_shared_places|menu_safe_answers|menu_answer_places|menu_answer_shells|menu_answer_generator|prep_build|prep_driver|prep_run|prep_utf8|prep_visible_text|prep_scratch_file|prep_signals|prep_source_file|prep_data_file_replace|prep_watch|menu_reload)_test\\.cpp$")
  file(GLOB unit_test_support CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
  if(unit_tests)
    add_executable(unit_tests ${unit_tests} ${unit_test_support})
    target_include_directories(unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    # The fixtures' few POSIX calls in Windows terms; -Wno-restrict: the cross
    # compiler's GCC 12 library warns falsely about the tests' string building
    # at -O2 (GCC bug 105329).
    target_compile_options(unit_tests PRIVATE
      -include ${PROJECT_SOURCE_DIR}/tests/win32_posix_shim.h -Wno-restrict)
    target_link_libraries(unit_tests PRIVATE talvern_core dreskal_lib platform_memory platform_picture
                          gtest_main)
    # Tests that run the real compiler find it by its Windows name (wine's
    # drive Z: is the root of this machine).
    string(REPLACE "/" "\\\\" windows_dreskal "Z:${CMAKE_BINARY_DIR}/dreskal.exe")
    target_compile_definitions(unit_tests PRIVATE
      DRESKAL_BINARY="${windows_dreskal}"
      EXAMPLES_DIR="Z:${PROJECT_SOURCE_DIR}/examples"
      SEED_SCRIPT="Z:${PROJECT_SOURCE_DIR}/tests/fuzz_menu/make_seeds.py")
    add_dependencies(unit_tests dreskal)
    # The search along PATH of this test is written with the Linux separators.
    add_test(NAME unit_tests_under_wine
      COMMAND unit_tests --gtest_filter=-StartupTest.ADataFileInAPathDirectoryIsUsed)
    # Windows refuses to remove a directory that holds an open file; test
    # directories left so in the prefix go afterwards.
    file(WRITE ${CMAKE_BINARY_DIR}/remove_test_directories.cmake
      "file(GLOB left \"${CMAKE_BINARY_DIR}/wineprefix/drive_c/users/*/Temp/talvern-test-*\")\n"
      "if(left)\n  file(REMOVE_RECURSE \${left})\nendif()\n")
    add_test(NAME wine_test_directories_removed
      COMMAND ${CMAKE_COMMAND} -P ${CMAKE_BINARY_DIR}/remove_test_directories.cmake)
    set_tests_properties(wine_test_directories_removed PROPERTIES FIXTURES_CLEANUP wine_unit_tests)
    set_tests_properties(unit_tests_under_wine PROPERTIES
      ENVIRONMENT "${TALVERN_WINE_ENVIRONMENT}" TIMEOUT 600 RESOURCE_LOCK wineprefix
      FIXTURES_REQUIRED wine_unit_tests)
  endif()
endif()
