# Included at the end of an installation (cmake --install, make install):
# writes the record that the uninstall target reads, to the build folder
# (talvern_install_record). It holds the DESTDIR of the installation, the
# directories that the installation made (talvern_made_directories, noted
# before the first file) and the files it put in place, each path without
# DESTDIR:
#   destdir /tmp/stage
#   directory /usr/share/doc/talvern
#   file /usr/bin/talvern
# CPack installs into its staging tree in process, not as a script: that
# installation writes no record, so after a package build the uninstall
# still removes the files of the last installation of the user's own.
# A reinstallation with the same DESTDIR keeps the directories that the
# earlier one made (they exist now, so this one made none of them).
set(talvern_record_destdir "$ENV{DESTDIR}")
if(NOT DEFINED CMAKE_SCRIPT_MODE_FILE OR talvern_record_destdir MATCHES "/_CPack_Packages/")
  return()
endif()
set(talvern_record_directories ${talvern_made_directories})
if(EXISTS "${talvern_install_record}")
  file(STRINGS "${talvern_install_record}" talvern_earlier)
  set(talvern_same_destdir FALSE)
  foreach(line IN LISTS talvern_earlier)
    if(line MATCHES "^destdir (.*)$")
      if(CMAKE_MATCH_1 STREQUAL talvern_record_destdir)
        set(talvern_same_destdir TRUE)
      endif()
    elseif(talvern_same_destdir AND line MATCHES "^directory (.+)$")
      list(APPEND talvern_record_directories "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()
list(REMOVE_DUPLICATES talvern_record_directories)
set(talvern_record_text "destdir ${talvern_record_destdir}\n")
foreach(directory IN LISTS talvern_record_directories)
  string(APPEND talvern_record_text "directory ${directory}\n")
endforeach()
foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  string(APPEND talvern_record_text "file ${installed}\n")
endforeach()
file(WRITE "${talvern_install_record}" "${talvern_record_text}")
