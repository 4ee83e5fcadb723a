# Installing in the FHS layout and the Debian package.
include(GNUInstallDirs)

install(TARGETS jiyin jiyind RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The schema an installed program makes a user's first database from; its
# presence beside bin/ is also how the program knows it runs installed.
install(FILES ${CMAKE_SOURCE_DIR}/src/store/schema.sql DESTINATION ${CMAKE_INSTALL_DATADIR}/jiyin)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/jiyin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The menu entry names the program by its full installed path, written at
# install time with the prefix actually used (`cmake --install --prefix P`,
# or /usr in the package).
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
install(CODE "
  get_filename_component(prefix \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  file(READ \"${CMAKE_SOURCE_DIR}/packaging/jiyin.desktop.in\" entry)
  string(REPLACE \"@JIYIN_INSTALLED_PROGRAM@\" \"\${prefix}/${CMAKE_INSTALL_BINDIR}/jiyin\" entry \"\${entry}\")
  file(WRITE \"${CMAKE_BINARY_DIR}/packaging/jiyin.desktop\" \"\${entry}\")
")
install(FILES ${CMAKE_BINARY_DIR}/packaging/jiyin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME jiyin)
set(CPACK_PACKAGE_VENDOR "jiyin")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "霁音定时播放: plays bells and music at planned times of day")
set(CPACK_PACKAGE_DESCRIPTION "Schools and offices use jiyin to ring bells and play morning music and broadcasts on time, every day, unattended: one-off, daily, weekly and monthly play plans, holidays, a run log, the output volume and timed shutdown.")
set(CPACK_PACKAGE_CONTACT "jiyin maintainers <jiyin@localhost>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The shared libraries come from dpkg-shlibdeps; the plugins Qt loads at run
# time (X11 and Wayland windows, the SVG icon) are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-wayland, libqt6svg6, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, fonts-noto-cjk | fonts-wqy-zenhei, sqlcipher")
set(CPACK_STRIP_FILES ON)
include(CPack)
