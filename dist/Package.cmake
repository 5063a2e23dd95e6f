# The Debian package, `make deb`: CPack's DEB generator over the install rules, named and
# versioned by project(), its Depends found by dpkg-shlibdeps from the libraries the
# programs link. The MIME database, the desktop database and the icon cache are brought
# up to date by the triggers of the packages that own them: no maintainer scripts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vuriduz)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vuriduz developers")
set(CPACK_PACKAGE_CONTACT "The Vuriduz developers <vuriduz@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # vuriduz_VERSION-RELEASE_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The synopsis, then the long description: CPack indents its lines and turns an empty one
# into the " ." of a paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "full-screen ANSI art viewer for DOS, on an emulated PC
Vuriduz is a DOS ANSI art viewer together with the PC it runs on: a VGA in
80-column colour text mode, a keyboard, an OPL2 sound chip and DOS. It browses
directories and packs (ZIP, LHA, RAR, 7z, tar) of pictures, shows pictures of
up to 255 rows with smooth scrolling and iCE colours, follows their SAUCE
records, and plays FM music in the background, in a window or in a terminal.

The package has the viewer, vuriduz; vuriduz-headless, for scripts, tests
and thumbnails; vuriduz-gallery, which renders a whole archive with an index
and a page to browse it; a desktop entry, a MIME type for ANSI art, a
thumbnailer for file managers and bash completion.")
include(CPack)
