# Installing like any Linux program: the program, its desktop entry and icon in the standard
# places under the prefix, and a Debian package of them made by CPack (scripts/package).
include(GNUInstallDirs)

# The package is made from a tree where the program is already built: installing builds nothing,
# so packaging never waits for the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS pembrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/com.quorrel.Pembrel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/frontend/public/pembrel-logo.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME com.quorrel.Pembrel.png)

# Debian keeps a package's copyright and its changelog (compressed, without a time stamp) in
# /usr/share/doc/<package>.
configure_file(${CMAKE_SOURCE_DIR}/data/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/package/changelog COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_SOURCE_DIR}/data/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pembrel)
configure_file(${CMAKE_SOURCE_DIR}/data/pembrel.1 ${CMAKE_BINARY_DIR}/package/pembrel.1 COPYONLY)
execute_process(COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/package/pembrel.1 COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_BINARY_DIR}/package/pembrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pembrel)
set(CPACK_PACKAGE_VENDOR Quorrel)
set(CPACK_PACKAGE_CONTACT "Quorrel <pembrel@quorrel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small tabbed web browser")
# Debian shows the description as written: lines of at most 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Pembrel shows its own web user interface (tabs, an address panel with\n"
       "suggestions, menus and settings) and every page in a WebKitGTK view of its\n"
       "own. It restores the last session, keeps history and saved links, installs\n"
       "Chrome extensions and turns web sites into apps with launchers of their own.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are those of the shared libraries the program links, as dpkg-shlibdeps finds.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
