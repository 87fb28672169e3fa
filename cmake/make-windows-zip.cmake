# SPDX-License-Identifier: MIT
# Makes OUT/ZIP_NAME.zip (run by the windows-zip target with cmake -P):
#   ZIP_NAME/<program>.exe       the programs (PROGRAMS), stripped with STRIP
#   ZIP_NAME/README.md, CHANGELOG.md, LICENSE.txt   as CR LF text
#   ZIP_NAME/doc/<page>.html     the man pages (HTML)
#   ZIP_NAME/examples/...        the sample files byte for byte, and the .cmd scripts
#                                with CR LF line ends; the bash scripts stay out
# Every file carries the time of the last commit, so that the zip of one
# source is the same bytes.
set(stage "${OUT}/zip-stage")
set(root "${stage}/${ZIP_NAME}")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${root}/doc" "${root}/examples")

foreach(program IN LISTS PROGRAMS)
  get_filename_component(name "${program}" NAME)
  execute_process(COMMAND "${STRIP}" -o "${root}/${name}" "${program}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot strip ${program} with ${STRIP}")
  endif()
endforeach()

# Text for Notepad and its kin: CR LF line ends, whatever the checkout has.
function(copy_crlf source destination)
  file(READ "${source}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${destination}" "${text}")
endfunction()
copy_crlf("${SOURCE}/README.md" "${root}/README.md")
copy_crlf("${SOURCE}/CHANGELOG.md" "${root}/CHANGELOG.md")
copy_crlf("${SOURCE}/LICENSE" "${root}/LICENSE.txt")

foreach(page IN LISTS HTML)
  if(page MATCHES "\\.missing$")
    message(FATAL_ERROR "no man pages as HTML: install mandoc (or groff)")
  endif()
  file(COPY "${page}" DESTINATION "${root}/doc")
endforeach()

# The examples: every file but the bash scripts, the systemd units and what a run of the
# examples leaves in their folders.
file(GLOB_RECURSE examples RELATIVE "${SOURCE}/examples" "${SOURCE}/examples/*")
foreach(file IN LISTS examples)
  get_filename_component(name "${file}" NAME)
  if(name MATCHES "^(run|run-all|steps\\.sh|nightly|crashmail-splice|crashmail\\.prefs\\.base|routes\\.(rou|tre|inc)|hubs\\.rou|every\\.rou)$"
     OR name MATCHES "\\.(service|timer)$" OR file MATCHES "(^|/)demo/")
    continue()
  endif()
  get_filename_component(folder "${root}/examples/${file}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  if(name MATCHES "\\.cmd$")
    copy_crlf("${SOURCE}/examples/${file}" "${root}/examples/${file}")
  else()
    file(COPY "${SOURCE}/examples/${file}" DESTINATION "${folder}")
  endif()
endforeach()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC
                        git -C "${SOURCE}" log -1 --format=%cd
                        "--date=format-local:%Y-%m-%d %H:%M:%S"
                OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT stamp)
  set(stamp "2026-12-24 12:00:00")
endif()
file(GLOB_RECURSE staged RELATIVE "${stage}" "${stage}/*")
list(SORT staged)
file(REMOVE "${OUT}/${ZIP_NAME}.zip")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${OUT}/${ZIP_NAME}.zip" --format=zip
                        "--mtime=${stamp}" ${staged}
                WORKING_DIRECTORY "${stage}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot make ${OUT}/${ZIP_NAME}.zip")
endif()
message(STATUS "${OUT}/${ZIP_NAME}.zip")
