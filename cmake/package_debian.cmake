# Run by CPack on its staging tree before it packs the Debian package, so
# that the package has what a Debian package holds (the installation itself
# stays as cmake --install makes it): the manual pages compressed with
# gzip -9n (no name, no time stamp), the copyright file and the changelog
# (gzip -9n) in the documentation folder, and the programs without the
# .comment and .note sections that only name the tools that built them.
set(staged_prefix "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(staged_doc "${staged_prefix}/share/doc/${CPACK_PACKAGE_NAME}")
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

if(NOT CPACK_TALVERN_GZIP)
  message(FATAL_ERROR "The Debian package needs gzip, which was not found when the build was configured")
endif()

function(talvern_gzip path)
  # gzip keeps the file's mode.
  execute_process(COMMAND "${CPACK_TALVERN_GZIP}" -9nf "${path}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${path}")
  endif()
endfunction()

file(GLOB pages "${staged_prefix}/share/man/man[1-9]/*.[1-9]")
foreach(page IN LISTS pages)
  talvern_gzip("${page}")
endforeach()

file(COPY "${CPACK_TALVERN_DEBIAN_DIR}/copyright" "${CPACK_TALVERN_DEBIAN_DIR}/changelog"
     DESTINATION "${staged_doc}" FILE_PERMISSIONS ${readable})
talvern_gzip("${staged_doc}/changelog")

file(GLOB programs "${staged_prefix}/bin/*")
foreach(program IN LISTS programs)
  file(READ "${program}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND "${CPACK_TALVERN_OBJCOPY}" --remove-section=.comment
                            --remove-section=.note "${program}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "objcopy could not trim ${program}")
    endif()
  endif()
endforeach()
