# `make package`: a Debian package of the install rules, built by CPack's DEB generator.
# Its dependencies are the packages of the shared libraries the programs link, as
# dpkg-shlibdeps finds them; build tools and Node never appear (the front end is compiled in).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fennimar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Fennimar developers")
set(CPACK_PACKAGE_CONTACT "The Fennimar developers <team@fennimar.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "clipboard manager with a searchable history")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
# The programs go in without their debugging information; the build tree keeps it.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME fennimar)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Fennimar developers <team@fennimar.com>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://fennimar.com/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Text recognition in pictures loads Tesseract when it first reads a picture rather than
# linking it, so dpkg-shlibdeps cannot see it; its English model is data, not a library.
# CPack adds these to the packages dpkg-shlibdeps finds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libtesseract5, tesseract-ocr-eng")
# CPack writes the summary as the synopsis and this as the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[Fennimar remembers what you copy. It runs in the background with a tray
icon, watches the X11 clipboard and keeps a searchable history of copied
texts and pictures in a local SQLite database. Each clip is sorted by kind
(text, link, email, colour, number, path, code, picture); passwords, keys
and card numbers are kept out of the history or hidden and removed after
fifteen minutes.

The main window offers search, filters, a preview, pins, folders, snippets
with placeholders and the settings; a global shortcut opens a quick-paste
window over the program in front. An optional vault encrypts the whole
history under a passphrase. Everything stays on the computer: there is no
network side.

The package also holds fennimar-bridge, which serves the same commands as
JSON lines on standard input and output for scripts and tests.]=])

include(CPack)
