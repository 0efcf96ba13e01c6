# The launcher of the menu cycle, installed beside the programs as
# talvern-run (it starts the talvern found in its own directory). Its
# --version shows the programs' version (TALVERN_VERSION, set once in the
# top CMakeLists.txt).
configure_file(${CMAKE_CURRENT_LIST_DIR}/talvern-run.sh ${CMAKE_BINARY_DIR}/talvern-run
               @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
