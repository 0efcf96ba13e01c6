# Installation (cmake --install, DESTDIR honoured) and the Debian package
# (cpack -G DEB): the three programs in bin/, the manual pages, and the
# README with the example menu in the documentation folder.
if(NOT DEFINED CMAKE_INSTALL_DOCDIR)
  set(CMAKE_INSTALL_DOCDIR "share/doc/talvern" CACHE PATH "Documentation (share/doc/talvern)")
endif()
include(GNUInstallDirs)

# Every directory that the installation makes (and so every directory of the
# package, which is packed from an installation) gets mode 0755 whatever the
# umask of the user who installs or packs: mkdir alone would take 0700 under
# umask 077, and nobody but that user could use the programs. Directories that
# were there before keep their modes. This runs before any file is installed.
set(talvern_install_dirs
    ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_MANDIR}/man5
    ${CMAKE_INSTALL_DOCDIR}/examples)
install(CODE "
  foreach(relative ${talvern_install_dirs})
    if(IS_ABSOLUTE \"\${relative}\")
      set(wanted \"\$ENV{DESTDIR}\${relative}\")
    else()
      set(wanted \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${relative}\")
    endif()
    string(REGEX REPLACE \"/+\" \"/\" wanted \"\${wanted}\")
    string(REPLACE \"/\" \";\" parts \"\${wanted}\")
    set(path \"\")
    foreach(part IN LISTS parts)
      if(part STREQUAL \"\")
        continue()
      endif()
      set(path \"\${path}/\${part}\")
      if(NOT EXISTS \"\${path}\")
        file(MAKE_DIRECTORY \"\${path}\")
        file(CHMOD \"\${path}\" DIRECTORY_PERMISSIONS
             OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
      endif()
    endforeach()
  endforeach()
")

foreach(program talvern dreskal)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
if(TARGET talvern-run)
  install(TARGETS talvern-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

foreach(page talvern.1 dreskal.1 talvern-run.1 talvern.5)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/examples/TALVERN.TXT
              ${CMAKE_CURRENT_SOURCE_DIR}/examples/talvern-run.conf
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# cmake --build <build> --target uninstall undoes the last installation from
# this build folder (run it with that installation's DESTDIR).
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -DDOCDIR=${CMAKE_INSTALL_DOCDIR} -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
  VERBATIM)

# The Debian package.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "talvern")
set(CPACK_PACKAGE_VERSION "${TALVERN_VERSION}")
set(CPACK_PACKAGE_VENDOR "talvern")
# The host .invalid never resolves: no mail goes astray.
set(CPACK_PACKAGE_CONTACT "talvern developers <talvern@talvern.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen menu shell with its menu compiler")
set(CPACK_PACKAGE_DESCRIPTION
    "talvern shows a boxed 80-column menu of commands with descriptions;\ndreskal compiles the menu from a plain text source; talvern-run runs\nthe chosen commands and the menu again.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Kept for the commands of menus, which may use stty and tput
# (ncurses-bin is an essential package: a dependency on it names a version).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ncurses-bin (>= 6)")
find_program(TALVERN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TALVERN_DPKG_SHLIBDEPS)
  # The libraries the programs link (libc6, libtinfo6, the C++ runtime),
  # with the versions they need.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libtinfo6, libstdc++6, ncurses-bin (>= 6)")
endif()
# What the package holds beyond the installation (cmake/package_debian.cmake,
# with the files of packaging/debian), then the modes of its directories.
find_program(TALVERN_GZIP gzip)
set(CPACK_TALVERN_GZIP "${TALVERN_GZIP}")
set(CPACK_TALVERN_OBJCOPY "${CMAKE_OBJCOPY}")
set(CPACK_TALVERN_DEBIAN_DIR "${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_debian.cmake
                            ${CMAKE_CURRENT_LIST_DIR}/package_modes.cmake)
include(CPack)
