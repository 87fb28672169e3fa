# SPDX-License-Identifier: MIT
# Installing and packaging: the man pages, the documents and the examples, and the CPack
# settings that turn the installed tree into a Debian package and a .tar.gz. The package
# version is the project version; nothing else holds it.
#
# After the release build: cpack --preset release
# (or: cd build/release && cpack -G "DEB;TGZ").

# A Debian package name allows no underscore, so the package and its documentation folder
# are route-tools, whatever the CMake project is called.
set(ROUTE_TOOLS_PACKAGE_NAME route-tools)
set(ROUTE_TOOLS_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/${ROUTE_TOOLS_PACKAGE_NAME}"
    CACHE PATH "Where README, CHANGELOG, LICENSE and the examples are installed")
set(ROUTE_TOOLS_PACKAGE_CONTACT "the route tools authors <route-tools@example.org>"
    CACHE STRING "Maintainer of the Debian package: name <address>")
# The day of this release: the Debian changelog entry carries it, so that two builds of
# one version make the same package.
set(ROUTE_TOOLS_RELEASE_DATE "Wed, 23 Dec 2026 12:00:00 +0000")

# Man pages and the Debian changelog are installed compressed with "gzip -9n" (no name
# and no time stamp inside, so the bytes depend on the text alone), as Debian wants them.
find_program(ROUTE_TOOLS_GZIP gzip)
set(packaging_dir "${PROJECT_BINARY_DIR}/packaging")
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian-changelog.in" "${packaging_dir}/changelog"
               @ONLY)

set(compressed)
# Installs source into destination as name.gz, or as name when there is no gzip.
macro(route_tools_install_gzipped source destination name)
  if(ROUTE_TOOLS_GZIP)
    add_custom_command(OUTPUT "${packaging_dir}/${name}.gz"
      COMMAND "${ROUTE_TOOLS_GZIP}" -9n -c "${source}" > "${packaging_dir}/${name}.gz"
      DEPENDS "${source}"
      COMMENT "Compressing ${name}"
      VERBATIM)
    list(APPEND compressed "${packaging_dir}/${name}.gz")
    install(FILES "${packaging_dir}/${name}.gz" DESTINATION "${destination}")
  else()
    install(FILES "${source}" DESTINATION "${destination}" RENAME "${name}")
  endif()
endmacro()

foreach(page drevik.1 tansel.1 varnholt.1 route-files.5)
  string(REGEX REPLACE ".*\\." "" section "${page}")
  route_tools_install_gzipped("${PROJECT_SOURCE_DIR}/docs/${page}"
                              "${CMAKE_INSTALL_MANDIR}/man${section}" "${page}")
endforeach()
route_tools_install_gzipped("${packaging_dir}/changelog" "${ROUTE_TOOLS_DOCDIR}" changelog)
add_custom_target(compressed-docs ALL DEPENDS ${compressed})

install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
              "${PROJECT_SOURCE_DIR}/LICENSE"
        DESTINATION "${ROUTE_TOOLS_DOCDIR}")
# Debian reads the license from the package's copyright file.
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${ROUTE_TOOLS_DOCDIR}"
        RENAME copyright)

# The examples as they are in the source tree, without what a run of them in their own
# folders leaves there (the names that .gitignore keeps out of the repository).
install(DIRECTORY "${PROJECT_SOURCE_DIR}/examples/"
        DESTINATION "${ROUTE_TOOLS_DOCDIR}/examples"
        USE_SOURCE_PERMISSIONS
        REGEX "/(tansel|together)/routes\\.(rou|tre)$" EXCLUDE
        REGEX "/(together|varnholt)/hubs\\.rou$" EXCLUDE
        REGEX "/varnholt/every\\.rou$" EXCLUDE
        REGEX "/cron/demo$" EXCLUDE)

set(CPACK_PACKAGE_NAME "${ROUTE_TOOLS_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "the route tools authors")
set(CPACK_PACKAGE_CONTACT "${ROUTE_TOOLS_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "route file tools for FidoNet-style mail networks")
set(CPACK_PACKAGE_DESCRIPTION
    "Three console tools for the routing administration of a FidoNet-style
store-and-forward mail network, made to be run from cron scripts:
drevik compares two route files and prints per link the routings deleted
and added; tansel builds the routing tree from tansel.cfg and the route
files it names and writes a reduced route file and a tree file; varnholt
scans a nodelist and writes a hub routing map in route file form.")
set(CPACK_PACKAGE_FILE_NAME
    "${ROUTE_TOOLS_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()
# The installed programs carry no symbols.
set(CPACK_STRIP_FILES ON)
# The folders that the install makes get rwxr-xr-x, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The .deb is named route-tools_<version>_<architecture>.deb and depends on the libraries
# that dpkg-shlibdeps finds the programs linked with.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
