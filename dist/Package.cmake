# The Debian package, made by `cpack -G DEB` in the build folder: velkaro_<version>_<arch>.deb with what the
# install rules put under /usr, and nothing of the tests, benchmarks or fuzz targets (they have no install
# rules). Included from the top-level list so that CPack packages the whole project.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velkaro)
set(CPACK_PACKAGE_VENDOR "the Velkaro authors")
set(CPACK_PACKAGE_CONTACT "${VELKARO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines under 80 characters, as dpkg shows them; an empty line starts a new paragraph.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Velkaro is a desktop remote control for a Sony AIBO robot dog running the\n"
       "Kovalin robot-side software. It connects to the robot over the network,\n"
       "shows its live camera picture and colour detection, plays its microphones,\n"
       "shows battery, temperature, distance and ball status, and drives it from\n"
       "one of three control panels (Simple, Soccer, Complex).\n"
       "\n"
       "velkaro-sim, a stand-in robot on a loopback address, lets you try the\n"
       "program without a robot.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELKARO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELKARO_HOMEPAGE}")
# The libraries the programs link, found by dpkg-shlibdeps; the toolkit's window-system plugins are loaded
# at run time, which it cannot see, and are only a recommendation of the toolkit's own package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")

include(CPack)
