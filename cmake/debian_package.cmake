# The Debian package (cpack -G DEB, or scripts/package). Its run-time dependencies are
# computed from the program's shared libraries by dpkg-shlibdeps; what the program loads
# without linking it is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keldan-ruvu)
set(CPACK_PACKAGE_VENDOR "KELDAN Ruvu")
set(CPACK_PACKAGE_CONTACT "KELDAN Ruvu <desktop@keldanruvu.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop companion for the KELDAN Ruvu help desk")
# Lines of the long description, each under 80 columns as lintian asks.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "KELDAN Ruvu shows the help desk's web app in one window, lives in the tray,"
  "and raises a desktop notification for each new chat, ticket or customer reply."
  "A click on a notification opens the conversation; the count of new events shows"
  "on the tray item and on the launcher icon.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "KELDAN Ruvu <desktop@keldanruvu.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://app.keldanruvu.com")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window and tray icon is an SVG, read through GdkPixbuf's SVG loader.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "librsvg2-common")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_THREADS 0)
include(CPack)
