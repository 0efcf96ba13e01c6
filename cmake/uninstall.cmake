# cmake --build <build> --target uninstall: removes the files that the last
# installation from this build folder put in place, as listed in its
# install_manifest.txt, under the same DESTDIR, then the documentation
# folders that are left empty. Without DESTDIR a file that belongs to an
# installed Debian package stays: dpkg removes it.
# Arguments (-D): MANIFEST, the list's path; DOCDIR, the documentation folder
# as installed (share/doc/talvern).
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to remove: ${MANIFEST} is missing (cmake --install writes it)")
endif()
set(destdir "$ENV{DESTDIR}")
if(destdir STREQUAL "")
  find_program(dpkg_query dpkg-query)
endif()

file(STRINGS "${MANIFEST}" installed)
set(folders "")
foreach(path IN LISTS installed)
  set(file "${destdir}${path}")
  get_filename_component(folder "${file}" DIRECTORY)
  list(APPEND folders "${folder}")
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

# The examples folder first, then the documentation folder itself.
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
string(LENGTH "/${DOCDIR}" docdir_length)
foreach(folder IN LISTS folders)
  string(REGEX REPLACE "/examples$" "" doc_folder "${folder}")
  string(LENGTH "${doc_folder}" length)
  if(length LESS docdir_length)
    continue()
  endif()
  math(EXPR start "${length} - ${docdir_length}")
  string(SUBSTRING "${doc_folder}" ${start} -1 tail)
  if(NOT tail STREQUAL "/${DOCDIR}" OR NOT IS_DIRECTORY "${folder}")
    continue()
  endif()
  file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
  if(left STREQUAL "")
    message(STATUS "Removing ${folder}/")
    file(REMOVE_RECURSE "${folder}")
  endif()
endforeach()
