# Installing and packaging:
#   cmake --install BUILD [--prefix DIR]   the programs, the man pages, the documents, the sample diskettes
#   scripts/package.sh [BUILD]             dirkeep_<version>_<arch>.deb (make package), checked by lintian
include(GNUInstallDirs)

# Who answers for the package (the Maintainer field and the changelog's
# signature): set it to the address that reaches the project's maintainers,
# -DDIRKEEP_MAINTAINER="Name <address>"; the default is a reserved domain.
set(DIRKEEP_MAINTAINER "DIRKEEP maintainers <maintainers@dirkeep.example.org>"
    CACHE STRING "The package's Maintainer field: a name and a mail address")
set(DK_MAINTAINER "${DIRKEEP_MAINTAINER}")

install(TARGETS dirkeep prn2pdf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The helper that draws the pdf: printer target, found by the program in ../libexec/dirkeep.
install(TARGETS dirkeep-pdf RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/dirkeep)

# The man pages, compressed as Debian wants them (gzip -n: no name or time inside,
# so the same page gives the same bytes).
find_program(DK_GZIP gzip REQUIRED)
set(DK_MAN_PAGES)
foreach(page dirkeep prn2pdf)
  set(gz ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${DK_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/docs/${page}.1 > ${gz}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/${page}.1
    COMMENT "Compressing the man page ${page}.1"
    VERBATIM)
  list(APPEND DK_MAN_PAGES ${gz})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${DK_MAN_PAGES})
install(FILES ${DK_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The sample diskettes as one stack: dirkeep --drive A=<prefix>/share/dirkeep/samples.
# Read only: a label written to one would change a file the package owns; with
# no write bit the program refuses, for root too. Copy them to write labels.
install(DIRECTORY ${CMAKE_BINARY_DIR}/samples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/dirkeep/samples
        FILE_PERMISSIONS OWNER_READ GROUP_READ WORLD_READ
        FILES_MATCHING PATTERN "*.img")
# Lintian expects 0644 for data files; these are read only on purpose.
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME dirkeep)

# The documents the README and the man page point to, the copyright and the changelog.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/catalog-file.md
              ${CMAKE_SOURCE_DIR}/docs/errors.md ${CMAKE_SOURCE_DIR}/docs/keys.md
              ${CMAKE_SOURCE_DIR}/docs/printer.md ${CMAKE_SOURCE_DIR}/docs/diskettes.md
              ${CMAKE_SOURCE_DIR}/docs/listings.md ${CMAKE_SOURCE_DIR}/docs/dta-file.md
              ${CMAKE_SOURCE_DIR}/cmake/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND ${DK_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/debian/changelog > ${CMAKE_BINARY_DIR}/debian/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME dirkeep)
set(CPACK_PACKAGE_VENDOR "DIRKEEP")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "master catalog of the files on DOS diskettes")
# The extended description: lines of at most 79 characters, as Debian shows them.
# (CPack puts the summary above as its first line.)
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "DIRKEEP reads the root directory and the volume label of DOS diskettes\n"
       "(FAT12 and FAT16 images, ImageDisk files, or a USB floppy drive) into a\n"
       "catalog of fixed 87-byte records. An 80x25 terminal program lists,\n"
       "prints, describes and searches the catalog; batch subcommands (scan,\n"
       "find, list, dupes, export, verify, tree, match) do the same from\n"
       "scripts, with CSV and JSON output. Beside each catalog a SQLite index\n"
       "keeps every diskette's whole tree (subdirectories, long names, true\n"
       "sizes) and, on request, the CRC32, MD5 and SHA-1 of every file and\n"
       "image, to find true duplicates, detect bit rot and match images against\n"
       "DAT files. Printed listings can be drawn as the paper of a dot-matrix\n"
       "printer into a PDF file.")
set(CPACK_PACKAGE_CONTACT "${DIRKEEP_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DIRKEEP_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "man-db")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mtools")
set(CPACK_STRIP_FILES ON)
# The programs' files as installed; folders 0755, as Debian wants them.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The font the PDF printouts are drawn in, beside the libraries the programs
# link (libc, libstdc++, ncursesw, cairo, ...) as dpkg-shlibdeps finds them;
# without it, the ones a Debian build links.
set(DK_FONT_PACKAGE fonts-dejavu-core)
find_program(DK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # libarchive is loaded when a packed image is first read, so dpkg-shlibdeps cannot see it.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${DK_FONT_PACKAGE}, libarchive13")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6, libstdc++6, libgcc-s1, libncursesw6, libtinfo6, libcairo2, libfontconfig1, libarchive13, libsqlite3-0, zlib1g, libnettle8, ${DK_FONT_PACKAGE}")
endif()
include(CPack)
