# Installing on Linux: the program, its menu entry, its icon in the hicolor sizes and
# its AppStream metadata; `cpack -G DEB` packs the same into a Debian package whose
# library dependencies come from dpkg-shlibdeps and whose QML modules (loaded at run
# time, so invisible to it) are listed here.
include(GNUInstallDirs)

set(VELORA_APP_ID app.velora.Player)
set(packaging ${PROJECT_SOURCE_DIR}/packaging/linux)

# Every library it needs is a system library.
set_target_properties(velora PROPERTIES INSTALL_RPATH "")
install(TARGETS velora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging}/${VELORA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${packaging}/icons/velora-player-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${VELORA_APP_ID}.png)
endforeach()
configure_file(${packaging}/${VELORA_APP_ID}.metainfo.xml ${PROJECT_BINARY_DIR}/${VELORA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${VELORA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_PACKAGE_NAME velora-player)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velora")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop IPTV player for Xtream playlists")
set(CPACK_PACKAGE_DESCRIPTION "Velora Player plays live TV, movies, series and catch-up programmes of Xtream playlists, with a programme guide, favourites and resume positions. It provides no content.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velora Player developers <developers@velora.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtquick-shapes, qml6-module-qtquick-dialogs, qml6-module-qt-labs-folderlistmodel, qt6-qpa-plugins, tzdata")
# The secure store is the desktop's Secret Service; VLC is the optional external player.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "vlc")
include(CPack)
