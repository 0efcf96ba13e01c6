# The launcher of the menu cycle, installed beside the programs as
# talvern-run (it starts the talvern found in its own directory). Its
# --version shows the programs' version, read from the data format header.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/common/data_format.h talvern_version_line
     REGEX "PROGRAM_VERSION\\[\\] = \"[^\"]*\"")
string(REGEX REPLACE ".*\"([^\"]*)\".*" "\\1" TALVERN_VERSION "${talvern_version_line}")
if(NOT TALVERN_VERSION)
  set(TALVERN_VERSION "unknown")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/talvern-run.sh ${CMAKE_BINARY_DIR}/talvern-run
               @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
