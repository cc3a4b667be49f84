# The documentation a Debian package carries (man pages compressed, the
# copyright and the changelog) and the package itself through CPack:
# `cpack -G DEB` in the build folder. Included by the top-level
# CMakeLists.txt after the programs' install rules.

# Man pages and the changelog go in gzip -9n form (no name, no time stamp),
# so the package's bytes do not depend on when it was built.
find_program(TSLINK_GZIP gzip)
set(TSLINK_PACKAGE_DOCS ${CMAKE_BINARY_DIR}/package-docs)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${TSLINK_PACKAGE_DOCS}/changelog @ONLY)
set(TSLINK_MAN_PAGES tslink tslink-cli tslink-sim)
set(TSLINK_COMPRESSED)
foreach(page ${TSLINK_MAN_PAGES})
  set(gz ${TSLINK_PACKAGE_DOCS}/${page}.1.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${TSLINK_GZIP} -9n -c ${CMAKE_CURRENT_LIST_DIR}/${page}.1 > ${gz}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${page}.1 VERBATIM)
  list(APPEND TSLINK_COMPRESSED ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_command(OUTPUT ${TSLINK_PACKAGE_DOCS}/changelog.gz
  COMMAND ${TSLINK_GZIP} -9n -c ${TSLINK_PACKAGE_DOCS}/changelog > ${TSLINK_PACKAGE_DOCS}/changelog.gz
  DEPENDS ${TSLINK_PACKAGE_DOCS}/changelog VERBATIM)
add_custom_target(tslink_package_docs ALL DEPENDS ${TSLINK_COMPRESSED} ${TSLINK_PACKAGE_DOCS}/changelog.gz)
install(FILES ${TSLINK_PACKAGE_DOCS}/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tslink)
# What lintian is told to pass over, each with its reason.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides RENAME tslink
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

set(CPACK_PACKAGE_NAME tslink)
set(CPACK_PACKAGE_VENDOR "tslink")
set(CPACK_PACKAGE_CONTACT "tslink maintainers <maintainers@users.noreply.c-seed-b09f0b44.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "total station data transfer and survey job tool")
# CPack puts the summary on the first line itself; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "tslink moves survey data between a PC and a surveying total station over an
RS-232 serial cable or a USB-serial adapter, and keeps the coordinate points
as an editable job. It downloads coordinate points, observations, station
set-ups and raw measurement records, uploads points back, reads and writes
job files (*.BDT) and raw measurement files (*.TSM), and exports and imports
Topcon .pts, CSV, DXF and GIS formats.
.
The package holds three programs: tslink, the desktop program (Qt 6);
tslink-cli, the same conversions and transfers as a batch tool; and
tslink-sim, a virtual total station on a pseudo-terminal for trying both
without an instrument.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed programs and modules are stripped (CMAKE_STRIP is set in the
# top-level CMakeLists.txt).
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei, qt6-translations-l10n")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
