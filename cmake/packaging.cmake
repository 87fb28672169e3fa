# SPDX-License-Identifier: MIT
# Installing and packaging: the man pages, the documents and the examples, and the CPack
# settings that turn the installed tree into a Debian package and a .tar.gz (Linux) or
# the Windows zip. The package version is the project version; nothing else holds it.
# The programs are those of ROUTE_TOOLS_PROGRAMS (CMakeLists.txt).
#
# After a release build: cpack --preset release (linux32, arm64, armhf), or
# cmake --build --preset windows-zip for the zip; .ci/release-files makes them all.

# The packager's settings, all here: who maintains the packages (the Debian Maintainer
# field and changelog) and the day of the release (the Debian changelog entry carries it,
# so that two builds of one version make the same package). Set them on the command line
# (cmake --preset release -DROUTE_TOOLS_PACKAGE_CONTACT="...") or here.
set(ROUTE_TOOLS_PACKAGE_CONTACT "the route tools authors <route-tools@example.org>"
    CACHE STRING "Maintainer of the packages: name <address>")
set(ROUTE_TOOLS_RELEASE_DATE "Thu, 24 Dec 2026 12:00:00 +0000"
    CACHE STRING "Day of the release, as the Debian changelog writes it (RFC 5322)")

# A Debian package name allows no underscore, so the package and its documentation folder
# are route-tools, whatever the CMake project is called.
set(ROUTE_TOOLS_PACKAGE_NAME route-tools)
set(ROUTE_TOOLS_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/${ROUTE_TOOLS_PACKAGE_NAME}"
    CACHE PATH "Where README, CHANGELOG, LICENSE and the examples are installed")

# The Debian name of the target's architecture: the packages and tarballs carry it.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86)$")
  set(ROUTE_TOOLS_ARCH i386)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(ROUTE_TOOLS_ARCH arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(ROUTE_TOOLS_ARCH armhf)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(ROUTE_TOOLS_ARCH amd64)
else()
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" ROUTE_TOOLS_ARCH)
endif()

# The list of programs, one a line, for the scripts that check what a build made.
string(REPLACE ";" "\n" programs_lines "${ROUTE_TOOLS_PROGRAMS}")
file(WRITE "${PROJECT_BINARY_DIR}/programs.txt" "${programs_lines}\n")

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

set(ROUTE_TOOLS_MAN_PAGES)
foreach(program IN LISTS ROUTE_TOOLS_PROGRAMS)
  # A program without its page yet is packaged without it (the package checks fail on
  # that); the build does not.
  if(EXISTS "${PROJECT_SOURCE_DIR}/docs/${program}.1")
    list(APPEND ROUTE_TOOLS_MAN_PAGES ${program}.1)
  else()
    message(WARNING "no man page docs/${program}.1")
  endif()
endforeach()
list(APPEND ROUTE_TOOLS_MAN_PAGES route-files.5)
foreach(page IN LISTS ROUTE_TOOLS_MAN_PAGES)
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
        REGEX "/(together|varnholt|rou)/hubs\\.rou$" EXCLUDE
        REGEX "/rou/routes\\.(rou|inc)$" EXCLUDE
        REGEX "/varnholt/every\\.rou$" EXCLUDE
        REGEX "/cron/demo$" EXCLUDE
        REGEX "\\.cmd$" EXCLUDE
        REGEX "/cron/nightly\\.js$" EXCLUDE)
# The mark of installed examples: their run scripts work in a copy, also for root, who
# may write the package's folder (and whatever a run wrote there would outlive a purge).
install(FILES "${PROJECT_SOURCE_DIR}/cmake/examples-installed.txt"
        DESTINATION "${ROUTE_TOOLS_DOCDIR}/examples" RENAME INSTALLED)

set(CPACK_PACKAGE_NAME "${ROUTE_TOOLS_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "the route tools authors")
set(CPACK_PACKAGE_CONTACT "${ROUTE_TOOLS_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "route file tools for FidoNet-style mail networks")
set(CPACK_PACKAGE_DESCRIPTION
    "Console tools for the routing administration of a FidoNet-style
store-and-forward mail network, made to be run from cron scripts:
drevik compares two route files and prints per link the routings deleted
and added; tansel builds the routing tree from tansel.cfg and the route
files it names and writes a reduced route file and a tree file; varnholt
scans a nodelist and writes a hub routing map in route file form; rou
writes a route file as the route statements of a tosser and tells where
the mail for an address goes.")
set(CPACK_PACKAGE_FILE_NAME
    "${ROUTE_TOOLS_PACKAGE_NAME}-${PROJECT_VERSION}-linux-${ROUTE_TOOLS_ARCH}")
set(CPACK_GENERATOR DEB TGZ)
# The installed programs carry no symbols.
set(CPACK_STRIP_FILES ON)
# The folders that the install makes get rwxr-xr-x, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The .deb is named route-tools_<version>_<architecture>.deb. The native build links the
# C and C++ libraries dynamically and depends on what dpkg-shlibdeps finds it linked with;
# a cross build is static and depends on nothing.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${ROUTE_TOOLS_ARCH}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# The nightly script of the examples unpacks nodelist archives with unzip (zip) and
# nomarch (ARC), and mails the report with mail(1) when it is told to.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "unzip, nomarch")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bsd-mailx | mailx")
if(CMAKE_CROSSCOMPILING)
  # Static on purpose (a board needs no libraries of the build's Debian release): the
  # .deb says so to lintian, in a file that only the .deb holds (cmake/cpack-options.cmake
  # adds the folder to the DEB generator's files).
  set(ROUTE_TOOLS_DEB_EXTRA "${packaging_dir}/deb-extra")
  set(overrides "${ROUTE_TOOLS_DEB_EXTRA}/share/lintian/overrides/${ROUTE_TOOLS_PACKAGE_NAME}")
  set(lines)
  foreach(program IN LISTS ROUTE_TOOLS_PROGRAMS)
    string(APPEND lines "${ROUTE_TOOLS_PACKAGE_NAME}: statically-linked-binary [usr/bin/${program}]\n")
  endforeach()
  file(WRITE "${overrides}" "${lines}")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/cpack-options.cmake.in"
                 "${packaging_dir}/cpack-options.cmake" @ONLY)
  set(CPACK_PROJECT_CONFIG_FILE "${packaging_dir}/cpack-options.cmake")
endif()

# The Windows build makes its zip with the windows-zip target; CPack, whose zip would
# hold the Linux tree (bash scripts, gzipped man pages), is not set up there.
if(WIN32)
  include("${CMAKE_CURRENT_LIST_DIR}/windows-zip.cmake")
else()
  include(CPack)
endif()
