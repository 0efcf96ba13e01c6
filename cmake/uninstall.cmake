# cmake --build <build> --target uninstall: removes what the last
# installation from this build folder put in place, as its record lists it
# (cmake/install_record.cmake), under the same DESTDIR: first its files, then
# the directories it made, deepest first, each only when it is empty. A
# directory that was there before the installation stays, and so does
# anything the record does not name. Without DESTDIR a file that belongs to
# an installed Debian package stays: dpkg removes it. A package build
# (cpack) in between changes nothing here: it writes no record.
# Argument (-D): RECORD, the record's path.
cmake_policy(SET CMP0054 NEW)
if(NOT EXISTS "${RECORD}")
  message(FATAL_ERROR "Nothing to remove: ${RECORD} is missing (cmake --install writes it)")
endif()
set(destdir "$ENV{DESTDIR}")
file(STRINGS "${RECORD}" lines)
set(recorded_destdir "")
set(files "")
set(folders "")
foreach(line IN LISTS lines)
  if(line MATCHES "^destdir (.*)$")
    set(recorded_destdir "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^file (.+)$")
    list(APPEND files "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^directory (.+)$")
    list(APPEND folders "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT destdir STREQUAL recorded_destdir)
  if(recorded_destdir STREQUAL "")
    message(FATAL_ERROR "Nothing removed: the last installation was made without DESTDIR; run the uninstall without it")
  endif()
  message(FATAL_ERROR "Nothing removed: the last installation was made with DESTDIR=${recorded_destdir}; run the uninstall with the same DESTDIR")
endif()
if(destdir STREQUAL "")
  find_program(dpkg_query dpkg-query)
endif()

foreach(path IN LISTS files)
  set(file "${destdir}${path}")
  if(NOT EXISTS "${file}" AND NOT IS_SYMLINK "${file}")
    continue()
  endif()
  if(dpkg_query)
    execute_process(COMMAND "${dpkg_query}" -S "${file}" RESULT_VARIABLE not_packaged
                    OUTPUT_VARIABLE owner ERROR_QUIET)
    if(NOT not_packaged)
      string(REGEX REPLACE ":.*" "" owner "${owner}")
      message(STATUS "Keeping ${file}: it belongs to the package ${owner}")
      continue()
    endif()
  endif()
  message(STATUS "Removing ${file}")
  file(REMOVE "${file}")
endforeach()

# A folder sorts after every folder inside it, so in descending order the
# inner ones go first. rmdir removes a folder only while it is empty, so a
# file put there meanwhile keeps it.
find_program(rmdir_program rmdir)
if(NOT rmdir_program)
  message(FATAL_ERROR "rmdir was not found: the files are removed, the folders they were in are kept")
endif()
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(path IN LISTS folders)
  set(folder "${destdir}${path}")
  if(IS_SYMLINK "${folder}" OR NOT IS_DIRECTORY "${folder}")
    continue()
  endif()
  execute_process(COMMAND "${rmdir_program}" -- "${folder}" RESULT_VARIABLE kept
                  OUTPUT_QUIET ERROR_QUIET)
  if(NOT kept)
    message(STATUS "Removing ${folder}/")
  endif()
endforeach()
file(REMOVE "${RECORD}")
