# Installing and packaging:
#   cmake --install BUILD [--prefix DIR]   the program, the man page, the sample diskettes
#   (cd BUILD && cpack -G DEB)             dirkeep_<version>_<arch>.deb
include(GNUInstallDirs)

install(TARGETS dirkeep RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The helper that draws the pdf: printer target, found by the program in ../libexec/dirkeep.
install(TARGETS dirkeep-pdf RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/dirkeep)
install(FILES ${CMAKE_SOURCE_DIR}/docs/dirkeep.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The sample diskettes as one stack: dirkeep --drive A=<prefix>/share/dirkeep/samples
install(DIRECTORY ${CMAKE_BINARY_DIR}/samples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/dirkeep/samples
        FILES_MATCHING PATTERN "*.img")
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/catalog-file.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME dirkeep)
set(CPACK_PACKAGE_VENDOR "DIRKEEP")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Master catalog of the files on a collection of DOS diskettes")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "DIRKEEP reads the root directory and volume label of DOS diskettes (FAT12/FAT16 images, "
       "ImageDisk files or a USB floppy drive) into a catalog of fixed 87-byte records, and lists, "
       "prints, describes and searches it in an 80x25 terminal program or with batch subcommands "
       "(scan, find, list, dupes, export).")
set(CPACK_PACKAGE_CONTACT "DIRKEEP maintainers <dirkeep@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "man-db")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mtools")
# The libraries the program links (libc, libstdc++, ncursesw, ...) as dpkg-shlibdeps finds
# them; without it, the ones a Debian build links.
find_program(DK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libncursesw6, libtinfo6")
endif()
include(CPack)
