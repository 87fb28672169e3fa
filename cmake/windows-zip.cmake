# SPDX-License-Identifier: MIT
# The Windows zip, route-tools-<version>-win64.zip, made by the target windows-zip of the
# Windows build: the stripped programs, README, CHANGELOG and LICENSE as CR LF text, the
# man pages as HTML rendered here (mandoc, or groff when there is no mandoc), and the
# examples with their .cmd scripts and the Windows nightly script. What goes in and how is
# in cmake/make-windows-zip.cmake, which the target runs.
find_program(ROUTE_TOOLS_MANDOC mandoc)
find_program(ROUTE_TOOLS_GROFF groff)
set(zip_name "${ROUTE_TOOLS_PACKAGE_NAME}-${PROJECT_VERSION}-win64")
set(html_dir "${packaging_dir}/html")
set(html_pages)
foreach(page IN LISTS ROUTE_TOOLS_MAN_PAGES)
  string(REGEX REPLACE "\\.[0-9]$" "" stem "${page}")
  set(source "${PROJECT_SOURCE_DIR}/docs/${page}")
  set(html "${html_dir}/${stem}.html")
  if(ROUTE_TOOLS_MANDOC)
    set(render "${ROUTE_TOOLS_MANDOC}" -man -Thtml "${source}")
  elseif(ROUTE_TOOLS_GROFF)
    set(render "${ROUTE_TOOLS_GROFF}" -man -Thtml -P-l "${source}")
  else()
    set(render "${CMAKE_COMMAND}" -E echo "no mandoc or groff to render ${page}: install mandoc")
    set(html "${html}.missing")
  endif()
  add_custom_command(OUTPUT "${html}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${html_dir}"
    COMMAND ${render} > "${html}"
    DEPENDS "${source}"
    COMMENT "Rendering ${page} as HTML"
    VERBATIM)
  list(APPEND html_pages "${html}")
endforeach()
if(NOT ROUTE_TOOLS_MANDOC AND NOT ROUTE_TOOLS_GROFF)
  message(STATUS "neither mandoc nor groff found: the windows-zip target will fail")
endif()

set(exe_files)
foreach(program IN LISTS ROUTE_TOOLS_PROGRAMS)
  list(APPEND exe_files "$<TARGET_FILE:${program}>")
endforeach()
add_custom_target(windows-zip
  COMMAND "${CMAKE_COMMAND}" "-DZIP_NAME=${zip_name}" "-DOUT=${PROJECT_BINARY_DIR}"
          "-DSOURCE=${PROJECT_SOURCE_DIR}" "-DSTRIP=${CMAKE_STRIP}"
          "-DPROGRAMS=${exe_files}" "-DHTML=${html_pages}"
          -P "${CMAKE_CURRENT_LIST_DIR}/make-windows-zip.cmake"
  DEPENDS ${ROUTE_TOOLS_PROGRAMS} ${html_pages}
  COMMENT "Making ${zip_name}.zip"
  VERBATIM)
