# The Debian package, built by CPack from the install rules (cmake/Install.cmake):
#   cmake --build build --target package     ->  build/rutmoor_<version>_amd64.deb
# CPack installs into a staging tree of its own, so the package holds exactly what
# `cmake --install` puts under /usr, stripped, with its runtime dependencies found by
# dpkg-shlibdeps from the programs' libraries rather than typed here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rutmoor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Rutmoor developers")
set(CPACK_PACKAGE_CONTACT "The Rutmoor developers <rutmoor@rutmoor.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "physically simulated motocross riding and racing game")
set(CPACK_PACKAGE_DESCRIPTION
    "Rutmoor puts the player on a dirt bike made of rigid bodies and joints, on\n"
    "heightfield tracks whose dirt, sand and hardpack set the grip, cut ruts and\n"
    "throw roost. Ride alone in practice or time trials, race computer riders of\n"
    "three skill levels, run a points series or watch recorded demos.\n"
    "\n"
    "The package holds the game, the headless race tool rutmoor-sim, the race\n"
    "server rutmoor-server with its system service, and the game data.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)   # rutmoor_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
