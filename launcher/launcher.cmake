# The launcher of the menu cycle, installed beside the programs as
# talvern-run (it starts the talvern found in its own directory). Its
# --version shows the programs' version (TALVERN_VERSION, set once in the
# top CMakeLists.txt). Its decisions are a library of their own, which the
# tests call in-process.
add_library(talvern_launcher STATIC ${CMAKE_CURRENT_LIST_DIR}/decisions.cpp ${CMAKE_CURRENT_LIST_DIR}/cycle.cpp)
target_link_libraries(talvern_launcher PUBLIC talvern_common platform_files)
add_executable(talvern-run ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(talvern-run PRIVATE talvern_launcher)
set_target_properties(talvern-run PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
