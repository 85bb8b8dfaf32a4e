# The Debian package (tools/package): the installed tree under /usr, its library
# dependencies computed from the binaries by dpkg-shlibdeps.

# Manual pages and the changelog are installed compressed, as Debian's policy asks: gzip -9n
# keeps no name or time stamp, so the same text gives the same bytes in every build.
set(kelo_gzipped)
function(kelo_install_gzipped source destination name)
  set(out ${PROJECT_BINARY_DIR}/gzipped/${destination}/${name}.gz)
  add_custom_command(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/gzipped/${destination}
                     COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${source} ${out}
                     DEPENDS ${source} VERBATIM)
  install(FILES ${out} DESTINATION ${destination})
  set(kelo_gzipped ${kelo_gzipped} ${out} PARENT_SCOPE)
endfunction()

kelo_install_gzipped(${PROJECT_SOURCE_DIR}/app/man/kelotool.1 ${CMAKE_INSTALL_MANDIR}/man1 kelotool.1)
if(TARGET keloviewer)
  kelo_install_gzipped(${PROJECT_SOURCE_DIR}/app/man/keloviewer.1 ${CMAKE_INSTALL_MANDIR}/man1 keloviewer.1)
  # The changelog's top entry is the package's version: a release that forgot one of the two
  # stops here rather than ships a package whose changelog names another version.
  file(STRINGS ${PROJECT_SOURCE_DIR}/app/doc/changelog kelo_changelog_top LIMIT_COUNT 1)
  if(NOT kelo_changelog_top MATCHES "^keloviewer \\(${KELO_PACKAGE_VERSION}\\) ")
    message(FATAL_ERROR "app/doc/changelog: the top entry is not version ${KELO_PACKAGE_VERSION}: ${kelo_changelog_top}")
  endif()
  kelo_install_gzipped(${PROJECT_SOURCE_DIR}/app/doc/changelog ${CMAKE_INSTALL_DATADIR}/doc/keloviewer changelog)
  install(FILES ${PROJECT_SOURCE_DIR}/app/doc/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/keloviewer)
endif()
# Built with the programs (tools/package builds only them and this).
add_custom_target(kelo_gzipped ALL DEPENDS ${kelo_gzipped})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keloviewer)
set(CPACK_PACKAGE_VERSION ${KELO_PACKAGE_VERSION})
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
# Debian requires an address here: this one stands in until the project has one of its own
# (the changelog's entries carry the same).
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "KeloViewer developers <maintainers@keloviewer.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# No Homepage field: the project has no pages yet, and an address that leads nowhere is worse than
# none. The AppStream data leaves its URLs out for the same reason.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The software renderer is loaded at run time, so no binary names it: Mesa's EGL and its
# drivers (llvmpipe) are listed by hand, beside what dpkg-shlibdeps finds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libegl-mesa0, libgl1-mesa-dri")
include(CPack)
