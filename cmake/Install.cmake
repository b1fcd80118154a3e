# Installing Rutmoor like any Linux game: the programs, the data archive with its licence,
# the desktop entry, icons, AppStream metainfo and manual pages where desktops and man look
# for them. Every directory is relative to the prefix, so `cmake --install build --prefix P`
# puts everything under P, and a prefix moved elsewhere still finds its data (the programs
# look for it relative to their own place). Programs and data follow the games layout of
# Debian's policy (games/ and share/games/rutmoor/), which the package needs; a system that
# keeps games in bin/ sets RUTMOOR_INSTALL_BINDIR and RUTMOOR_INSTALL_DATADIR.
include(GNUInstallDirs)

set(RUTMOOR_INSTALL_BINDIR games CACHE STRING "Where the programs go, below the prefix")
set(RUTMOOR_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/games/rutmoor CACHE STRING
    "Where the game data goes, below the prefix")
set(RUTMOOR_APP_ID org.rutmoor.Rutmoor)       # the desktop entry's and metainfo's name
set(RUTMOOR_RELEASE_DATE 2026-12-13)          # the day PROJECT_VERSION was released...
set(RUTMOOR_RELEASE_DATE_RFC2822 "Sun, 13 Dec 2026 00:00:00 +0000")   # ...as the change log writes it
set(RUTMOOR_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/rutmoor)

# What the programs know about the build: their version, and the installed data directory
# relative to the directory the programs are installed in.
file(RELATIVE_PATH RUTMOOR_DATA_FROM_BIN ${CMAKE_INSTALL_PREFIX}/${RUTMOOR_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${RUTMOOR_INSTALL_DATADIR})
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/build_info.h @ONLY CONTENT
[[// What the build knows about itself, written by cmake/Install.cmake.
#pragma once

// Every program's --version, the package's and the metainfo's.
#define RUTMOOR_VERSION "@PROJECT_VERSION@"
// The installed data directory, relative to the directory the programs are installed in.
#define RUTMOOR_DATA_FROM_BIN "@RUTMOOR_DATA_FROM_BIN@"
]])

# Texts that carry the version and the release day.
set(RUTMOOR_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
foreach(page rutmoor.6 rutmoor-sim.6 rutmoor-server.6)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page}.in ${RUTMOOR_PACKAGING_OUT}/${page} @ONLY)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/${RUTMOOR_APP_ID}.metainfo.xml.in
               ${RUTMOOR_PACKAGING_OUT}/${RUTMOOR_APP_ID}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${RUTMOOR_PACKAGING_OUT}/changelog @ONLY)

# Manual pages and the change log are installed compressed, as Debian wants them: gzip -9n
# leaves out the name and time stamp, so equal pages give equal files.
find_program(RUTMOOR_GZIP gzip REQUIRED)
set(compressed)
foreach(text rutmoor.6 rutmoor-sim.6 rutmoor-server.6 changelog)
  add_custom_command(OUTPUT ${RUTMOOR_PACKAGING_OUT}/${text}.gz
                     COMMAND ${RUTMOOR_GZIP} -9nkf ${RUTMOOR_PACKAGING_OUT}/${text}
                     DEPENDS ${RUTMOOR_PACKAGING_OUT}/${text}
                     COMMENT "Compressing ${text}")
  list(APPEND compressed ${RUTMOOR_PACKAGING_OUT}/${text}.gz)
endforeach()
add_custom_target(install_texts ALL DEPENDS ${compressed})

# Programs.
if(TARGET rutmoor)
  install(TARGETS rutmoor RUNTIME DESTINATION ${RUTMOOR_INSTALL_BINDIR})
endif()
install(TARGETS rutmoor-sim rutmoor-server RUNTIME DESTINATION ${RUTMOOR_INSTALL_BINDIR})

# The race server as a system service. Its unit names the installed program by its full
# path, which only the install knows (`--prefix`, the package's /usr), so the unit is written
# then; an example configuration goes with the documentation. The unit made for the build's
# own program is the one the packaging checks verify.
set(RUTMOOR_SERVER_PROGRAM "\${CMAKE_INSTALL_PREFIX}/${RUTMOOR_INSTALL_BINDIR}/rutmoor-server")
configure_file(${PROJECT_SOURCE_DIR}/packaging/rutmoor-server.service.in
               ${RUTMOOR_PACKAGING_OUT}/rutmoor-server.service.install @ONLY)
install(CODE "configure_file(\"${RUTMOOR_PACKAGING_OUT}/rutmoor-server.service.install\"
                             \"${RUTMOOR_PACKAGING_OUT}/rutmoor-server.service\")")
install(FILES ${RUTMOOR_PACKAGING_OUT}/rutmoor-server.service DESTINATION lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/server.conf.example DESTINATION ${RUTMOOR_INSTALL_DOCDIR})
set(RUTMOOR_SERVER_PROGRAM $<TARGET_FILE:rutmoor-server>)
configure_file(${PROJECT_SOURCE_DIR}/packaging/rutmoor-server.service.in
               ${RUTMOOR_PACKAGING_OUT}/rutmoor-server.service.build @ONLY)
file(GENERATE OUTPUT ${RUTMOOR_PACKAGING_OUT}/check/rutmoor-server.service
     INPUT ${RUTMOOR_PACKAGING_OUT}/rutmoor-server.service.build)

# The game data and its licence; the Debian copyright file and change log.
install(FILES ${CMAKE_BINARY_DIR}/bin/zzzz.saf ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${RUTMOOR_INSTALL_DATADIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${RUTMOOR_PACKAGING_OUT}/changelog.gz
        DESTINATION ${RUTMOOR_INSTALL_DOCDIR})

# Desktop integration: the menu entry, the metainfo, and the icons the generator draws into
# the data archive (where the game window takes its own from), copied into the hicolor theme.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${RUTMOOR_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${RUTMOOR_PACKAGING_OUT}/${RUTMOOR_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 48 64 128 256)
  install(FILES ${CMAKE_BINARY_DIR}/gen-work/home/Rutmoor/icon${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME rutmoor.png)
endforeach()

# Manual pages, in the games section.
install(FILES ${RUTMOOR_PACKAGING_OUT}/rutmoor.6.gz ${RUTMOOR_PACKAGING_OUT}/rutmoor-sim.6.gz
              ${RUTMOOR_PACKAGING_OUT}/rutmoor-server.6.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

if(RUTMOOR_TESTS)
  # Installs into a scratch prefix (with a space in its name) and races with what it installed.
  add_test(NAME install
           COMMAND ${PROJECT_SOURCE_DIR}/packaging/install-test.sh ${CMAKE_BINARY_DIR}
                   ${RUTMOOR_INSTALL_BINDIR} ${RUTMOOR_INSTALL_DATADIR} $<TARGET_EXISTS:rutmoor>)
  set_tests_properties(install PROPERTIES RESOURCE_LOCK install_manifest TIMEOUT 300)
  # The desktop entry, the metainfo and the manual pages pass their validators, and each
  # manual page covers every option its program lists.
  set(manuals rutmoor-sim.6=$<TARGET_FILE:rutmoor-sim> rutmoor-server.6=$<TARGET_FILE:rutmoor-server>)
  if(TARGET rutmoor)
    list(APPEND manuals rutmoor.6=$<TARGET_FILE:rutmoor>)
  endif()
  add_test(NAME packaging.validate
           COMMAND ${PROJECT_SOURCE_DIR}/packaging/validate.sh ${PROJECT_SOURCE_DIR}/packaging
                   ${RUTMOOR_PACKAGING_OUT} ${RUTMOOR_APP_ID} ${manuals})
endif()
