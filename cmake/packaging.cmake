# Installing, and the Debian packages (CPack):
#
#   tablegame             the launcher tablegame, the table TableGame and the lobby in games/; the sound module in
#                         lib/<multiarch>/tablegame; the sounds, the rules page and the shipped
#                         quick phrases in share/tablegame; the desktop entry, the icons, the
#                         metainfo and the manual pages
#   tianjin-server        the game server and the sign-in service in sbin/, a systemd unit for
#                         each, their user and state folder (/var/lib/tianjin-server) and login
#                         secret made by the package's postinst
#   tablegame-props-demo  the demo props component in lib/<multiarch>/tablegame/plugin/tools,
#                         where an installed table looks for it
#
# The installed programs find these folders from their own (tablegame_version.h,
# src/client/platform/table_folders.h). scripts/package builds a Release tree and the packages.
# What the table draws (its pictures) is made by the program itself; the faces of its tiles come
# from the KDE tile set, which the package recommends.
set(tg_doc_dir ${CMAKE_INSTALL_DATADIR}/doc)
set(tg_packaging_out ${CMAKE_BINARY_DIR}/packaging)
set(tg_library_file_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# ---- tablegame
if(TARGET TableGame)
  install(TARGETS TableGame lobby RUNTIME DESTINATION ${TG_GAMES_INSTALL_DIR} COMPONENT table)
  # The launcher (src/launcher): the menu entry's program.
  install(PROGRAMS ${CMAKE_BINARY_DIR}/bin/tablegame DESTINATION ${TG_GAMES_INSTALL_DIR} COMPONENT table)
  # A module that is only ever opened with dlopen: no execute bit (Debian's rule for libraries).
  install(TARGETS tg_sound_module LIBRARY DESTINATION ${TG_LIB_INSTALL_DIR} COMPONENT table
          PERMISSIONS ${tg_library_file_permissions})
  if(TARGET sounds)
    install(DIRECTORY ${CMAKE_BINARY_DIR}/common/music ${CMAKE_BINARY_DIR}/common/tianjin
            DESTINATION ${TG_DATA_INSTALL_DIR} COMPONENT table
            FILE_PERMISSIONS ${tg_library_file_permissions}
            FILES_MATCHING PATTERN "*.wav")
  endif()
  if(TARGET rules_page)
    install(FILES ${CMAKE_BINARY_DIR}/common/rules.html DESTINATION ${TG_DATA_INSTALL_DIR} COMPONENT table)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/chat.txt DESTINATION ${TG_DATA_INSTALL_DIR} COMPONENT table)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tablegame.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT table)
  install(FILES ${tg_packaging_out}/tablegame.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT table)
  foreach(size IN LISTS TG_ICON_SIZES)
    if(NOT TARGET icons)
      break()
    endif()
    install(FILES ${tg_packaging_out}/icons/${size}x${size}/tablegame.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT table)
  endforeach()
  install(FILES ${tg_packaging_out}/man/TableGame.6.gz ${tg_packaging_out}/man/lobby.6.gz
                ${tg_packaging_out}/man/tablegame.6.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT table)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
                ${tg_packaging_out}/doc/tablegame/changelog.Debian.gz
          DESTINATION ${tg_doc_dir}/tablegame COMPONENT table)
endif()

# ---- tianjin-server
if(TARGET tianjin-server AND TARGET tianjin-signin)
  install(TARGETS tianjin-server tianjin-signin RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR}
          COMPONENT server)
  set(TG_SBIN ${CMAKE_INSTALL_FULL_SBINDIR})
  foreach(unit tianjin-server tianjin-signin)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/${unit}.service
                   ${tg_packaging_out}/${unit}.service @ONLY)
    install(FILES ${tg_packaging_out}/${unit}.service DESTINATION lib/systemd/system COMPONENT server)
  endforeach()
  install(FILES ${tg_packaging_out}/man/tianjin-server.8.gz ${tg_packaging_out}/man/tianjin-signin.8.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT server)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
                ${tg_packaging_out}/doc/tianjin-server/changelog.Debian.gz
          DESTINATION ${tg_doc_dir}/tianjin-server COMPONENT server)
endif()

# ---- tablegame-props-demo
if(TARGET props_demo)
  install(TARGETS props_demo LIBRARY DESTINATION ${TG_LIB_INSTALL_DIR}/plugin/tools COMPONENT propsdemo
          PERMISSIONS ${tg_library_file_permissions})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
                ${tg_packaging_out}/doc/tablegame-props-demo/changelog.Debian.gz
          DESTINATION ${tg_doc_dir}/tablegame-props-demo COMPONENT propsdemo)
endif()

# Everything the packages hold, built by scripts/package without the tests.
add_custom_target(package_contents)
foreach(target TableGame lobby tg_sound_module sounds rules_page icons packaging_files
               tianjin-server tianjin-signin props_demo)
  if(TARGET ${target})
    add_dependencies(package_contents ${target})
  endif()
endforeach()

# ---- the packages
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tablegame)
set(CPACK_PACKAGE_VENDOR "TableGame developers")
set(CPACK_PACKAGE_CONTACT "${TG_DEBIAN_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL table server propsdemo)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TG_DEBIAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are the libraries the programs link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_TABLE_PACKAGE_NAME tablegame)
set(CPACK_DEBIAN_TABLE_PACKAGE_SECTION games)
set(CPACK_COMPONENT_TABLE_DESCRIPTION
    "four-player Tianjin mahjong table and its lobby\n"
    "The table client of a four-player Tianjin mahjong game and its lobby\n"
    "window, with the game's sounds, its rules page and quick phrases. It\n"
    "plays at a table of a game server (package tianjin-server).")
# The tile faces (the KDE tile set; the table draws its own without it) and the table's font.
# The menu entry's launcher (tablegame) starts the game server and the sign-in service of the
# tianjin-server package on this machine: recommended, not required, since `tablegame
# HOST:PORT` plays at a server elsewhere, and the launcher says what to install when they are
# missing. sqlite3 lets it tell an account a game login made before sign-in from a new one.
set(CPACK_DEBIAN_TABLE_PACKAGE_RECOMMENDS "kdegames-mahjongg-data-kf5, fonts-noto-cjk, tianjin-server, sqlite3")
set(CPACK_DEBIAN_TABLE_PACKAGE_SUGGESTS "tablegame-props-demo")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME tianjin-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION games)
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "game server and sign-in service for the Tianjin mahjong table\n"
    "The game server of the four-player Tianjin mahjong table (rules, bots,\n"
    "accounts in SQLite or PostgreSQL) and its sign-in service over HTTPS,\n"
    "each run as a systemd service with its state in /var/lib/tianjin-server.")
# postinst makes the system user with adduser.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_PROPSDEMO_PACKAGE_NAME tablegame-props-demo)
set(CPACK_DEBIAN_PROPSDEMO_PACKAGE_SECTION games)
set(CPACK_COMPONENT_PROPSDEMO_DESCRIPTION
    "demo props component of the Tianjin mahjong table\n"
    "The props shop and the treasure chests of the table's props tables, as\n"
    "a component that the installed table loads from its library folder.")
set(CPACK_COMPONENT_PROPSDEMO_DEPENDS table)

include(CPack)
