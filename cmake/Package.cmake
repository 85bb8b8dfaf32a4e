# The Debian package (tools/package): the installed tree under /usr, its library
# dependencies computed from the binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keloviewer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KeloViewer developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer of character head meshes (SKN) with their textures")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "KeloViewer shows the head meshes (SKN files) of a directory of character skins"
    "with one BMP or TGA texture in a 3D view that turns with the mouse."
    "kelotool, its command-line companion, prints a mesh's counts and bounds, draws"
    "a mesh to a PNG without a display, and makes the file manager's thumbnails of"
    "SKN files.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "KeloViewer developers <maintainers@keloviewer.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://keloviewer.org")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The software renderer is loaded at run time, so no binary names it: Mesa's EGL and its
# drivers (llvmpipe) are listed by hand, beside what dpkg-shlibdeps finds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libegl-mesa0, libgl1-mesa-dri")
include(CPack)
