# What `cmake --install` puts where, and the Debian package CPack builds
# from it: both programs, their manual pages (written in roff, compressed
# here as Debian keeps them), qvtool's bash completion, the demo sources with
# the English prompt set, the console's web page with its terminal widget, the launcher's example units and the README.
include(GNUInstallDirs)

install(TARGETS fennick qvtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(qv_man_pages fennick.1 qvtool.1 fennick-files.5)
set(qv_man_built "")
foreach(page ${qv_man_pages})
  set(out ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${PROJECT_SOURCE_DIR}/man/${page} ${out}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}
    COMMENT "Compressing the manual page ${page}" VERBATIM)
  list(APPEND qv_man_built ${out})
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${qv_man_built})

install(FILES tools/completion/qvtool.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME qvtool)
install(DIRECTORY demo/ DESTINATION ${CMAKE_INSTALL_DATADIR}/fennick/demo)
install(DIRECTORY web/ DESTINATION ${CMAKE_INSTALL_DATADIR}/fennick/web)
install(DIRECTORY packaging/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fennick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Fennick developers <fennick@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "netmail door of a multi-node BBS, and its sysop tool qvtool")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Fennick is the netmail door of a multi-node bulletin-board system: the caller\n"
  "chooses a FidoNet destination from the compiled nodelist and the message is\n"
  "charged to the caller's netmail credit. qvtool checks and changes the BBS's\n"
  "data files, compiles nodelists, builds prompt files and serves telnet callers.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
# The shared libraries the programs link (libc, libstdc++, ncursesw,
# libtelnet) become the package's dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Installed programs without their debugging information.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "telnet, systemd")
include(CPack)
