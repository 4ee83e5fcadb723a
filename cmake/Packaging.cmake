# Installing in the FHS layout and the Debian package.
include(GNUInstallDirs)

install(TARGETS jiyin jiyind jiyinctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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

# The systemd user unit (not enabled by the install), naming the installed
# jiyind the same way.
install(CODE "
  get_filename_component(prefix \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  file(READ \"${CMAKE_SOURCE_DIR}/packaging/jiyin.service.in\" unit)
  string(REPLACE \"@JIYIN_INSTALLED_SERVICE@\" \"\${prefix}/${CMAKE_INSTALL_BINDIR}/jiyind\" unit \"\${unit}\")
  file(WRITE \"${CMAKE_BINARY_DIR}/packaging/jiyin.service\" \"\${unit}\")
")
install(FILES ${CMAKE_BINARY_DIR}/packaging/jiyin.service DESTINATION lib/systemd/user)

# Manual pages, compressed as Debian keeps them; the copyright and changelog.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(jiyin_man_pages "")
foreach(page jiyin jiyind jiyinctl)
  set(compressed ${CMAKE_BINARY_DIR}/packaging/${page}.1.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_SOURCE_DIR}/packaging/man/${page}.1 > ${compressed}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/man/${page}.1 VERBATIM)
  list(APPEND jiyin_man_pages ${compressed})
endforeach()
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(jiyin_docs ALL DEPENDS ${jiyin_man_pages} ${changelog})
install(FILES ${jiyin_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME jiyin)
set(CPACK_PACKAGE_VENDOR "jiyin")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "霁音定时播放: plays bells and music at planned times of day")
set(CPACK_PACKAGE_DESCRIPTION "Schools and offices use jiyin to ring bells and play morning music and
broadcasts on time, every day, unattended: one-off, daily, weekly and
monthly play plans, holidays, a run log, the output volume and timed
shutdown. jiyind rings the bells without a window, also as a systemd user
service with nobody logged in; jiyinctl asks and commands it.")
set(JIYIN_MAINTAINER "jiyin maintainers <maintainers@jiyin.app>" CACHE STRING "The package's maintainer")
set(CPACK_PACKAGE_CONTACT "${JIYIN_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_INSTALL_DIRECTORY jiyin)
# The shared libraries come from dpkg-shlibdeps; the plugins Qt loads at run
# time (X11 and Wayland windows, the SVG icon) are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-wayland, libqt6svg6, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, dbus-user-session, fonts-noto-cjk | fonts-wqy-zenhei, sqlcipher")
set(CPACK_STRIP_FILES ON)
include(CPack)
