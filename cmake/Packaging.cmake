# Installation of the documentation and desktop files that go with the two
# programs, and the Debian package made by `cpack -G DEB` from everything
# that `cmake --install` puts in place.
include(GNUInstallDirs)

# Manual pages, compressed as Debian installs them.
set(mendora_man_pages mendora.1 mendora-cli.1)
set(mendora_man_outputs)
foreach(page ${mendora_man_pages})
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
  set(output ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${page}"
    VERBATIM)
  list(APPEND mendora_man_outputs ${output})
endforeach()
add_custom_target(mendora_man_pages ALL DEPENDS ${mendora_man_outputs})
install(FILES ${mendora_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/resources/com.tarnwick.Mendora.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The Debian copyright file and changelog that every package carries.
set(mendora_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/mendora)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright
               ${PROJECT_BINARY_DIR}/packaging/copyright COPYONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog
          > ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(mendora_package_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright
              ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${mendora_doc_dir})

set(CPACK_PACKAGE_NAME mendora)
set(CPACK_PACKAGE_VENDOR "Tarnwick Corporation")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "repair ZEF/ZEM raw files whose directories are in a damaged order")
set(CPACK_PACKAGE_DESCRIPTION
    "Mendora repairs raw camera files of the ZEF and ZEM formats whose
directories were written in a damaged order. It writes a repaired copy
beside each damaged file and never modifies the file itself. The package
holds the window program mendora and the command-line program mendora-cli.")
set(CPACK_PACKAGE_CONTACT "Mendora maintainers <mendora@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Desktop entry and MIME databases are updated by the triggers of
# desktop-file-utils and shared-mime-info; nothing of the package's own runs.
include(CPack)
