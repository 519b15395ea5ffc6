# Installing Pelkora and packing it as a Debian package.
#
#   cmake --install build --prefix /usr/local
#   (cd build && cpack -G DEB)
include(GNUInstallDirs)

# The version is the project's (the title and --version show it too); the
# manual page and the changelog name it as well, and must agree.
file(STRINGS ${PROJECT_SOURCE_DIR}/pelkora.1 PELKORA_PAGE_HEADER REGEX "^\\.TH ")
if(NOT PELKORA_PAGE_HEADER MATCHES "\"pelkora ${PROJECT_VERSION}\"")
  message(FATAL_ERROR "pelkora.1 names another version than ${PROJECT_VERSION}: ${PELKORA_PAGE_HEADER}")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog.in PELKORA_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT PELKORA_CHANGELOG_TOP MATCHES "^pelkora \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog.in does not begin with version ${PROJECT_VERSION}")
endif()

# Whoever builds the package for a distribution names themselves here; the
# default is an address that can never be delivered to (RFC 2606).
set(PELKORA_MAINTAINER "Pelkora developers <pelkora@maintainer.invalid>" CACHE STRING
  "The Debian package's maintainer: Name <address>")
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
  ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)

install(TARGETS pelkora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The key viewer that docs/terminals.md tells users to run; a helper of the
# program's, so beside it rather than on the PATH.
install(TARGETS pelkora_keys RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/pelkora)
install(FILES ${PROJECT_SOURCE_DIR}/pelkora.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
  ${PROJECT_BINARY_DIR}/packaging/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Beside the README under the same relative paths, so its pictures show and
# its mention of the terminal notes leads somewhere.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/pictures DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES ${PROJECT_SOURCE_DIR}/docs/terminals.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
# The help text the program also carries built in; a copy to put beside the
# data files for anyone who wants to read or change it.
install(FILES ${PROJECT_SOURCE_DIR}/PelkDoc.hlp DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)

set(CPACK_PACKAGE_NAME pelkora)
set(CPACK_PACKAGE_VENDOR "The Pelkora developers")
set(CPACK_PACKAGE_CONTACT "${PELKORA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "keyboard-driven checkbook reconciliation in the terminal")
set(CPACK_PACKAGE_DESCRIPTION
  "Pelkora reconciles a personal checkbook against the monthly bank statement
on one 80x25 text screen, with the keyboard alone. Checks, ATM withdrawals
and deposits stand side by side; the items the statement lists are ticked
off, its charges and previous balance typed in, and a summary gives the
checkbook balance and the statement balance. The register lives in four
small text files in the account's directory, one directory per account,
and is carried from month to month.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PELKORA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# What pelkora needs of ncurses at run time depends on how it was linked.
# Linked statically it carries the terminfo library inside and needs only the
# terminal descriptions: ncurses-base (ncurses-term adds the rarer types).
# Linked dynamically, the runtime libraries are worked out from the binary by
# dpkg-shlibdeps where dpkg-dev is installed, or named here.
if(PELKORA_STATIC AND PELKORA_LINKS_STATIC_PIE AND NOT PELKORA_SANITIZE)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "ncurses-base")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ncurses-term")
else()
  find_program(PELKORA_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(PELKORA_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    # libofx and the SGML parser under it read the statement files, libcsv
    # the CSV ones.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6, libstdc++6, libgcc-s1, libtinfo6, libofx7, libosp5, libcsv3")
  endif()
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ncurses-term")
endif()

set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianManPages.cmake)

include(CPack)
