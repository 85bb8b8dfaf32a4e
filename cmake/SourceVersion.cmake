# Run at every build (cmake -P) with SOURCE_DIR and OUT_DIR: writes OUT_DIR/kelo/SourceVersion.h
# (the commit the programs are built from) and OUT_DIR/source-date-epoch (the commit's date, the
# package's file dates), each only when it changed so that nothing rebuilds for nothing.
#
# A git checkout answers from git. A tarball made by git archive has no .git but carries the
# answer in SourceVersion.txt, which git fills in as it writes the tarball; in a checkout that file
# still holds the placeholder. A tarball unpacked inside some other repository must not take that
# repository's commit, so git's answer counts only when its top level is this source tree.
set(commit "")
set(epoch "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" here)
  endif()
  if(NOT failed AND top STREQUAL here)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%H\ %ct WORKING_DIRECTORY ${SOURCE_DIR}
                    OUTPUT_VARIABLE line OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND line MATCHES "^([0-9a-f]+) ([0-9]+)$")
      set(commit ${CMAKE_MATCH_1})
      set(epoch ${CMAKE_MATCH_2})
    endif()
  endif()
endif()
if(commit STREQUAL "")
  file(STRINGS ${SOURCE_DIR}/cmake/SourceVersion.txt line LIMIT_COUNT 1)
  if(line MATCHES "^([0-9a-f]+) ([0-9]+)$")
    set(commit ${CMAKE_MATCH_1})
    set(epoch ${CMAKE_MATCH_2})
  endif()
endif()
if(commit STREQUAL "")
  # Neither a checkout nor a tarball of one (a copied tree): say so rather than guess.
  set(commit unknown)
else()
  string(SUBSTRING ${commit} 0 12 commit)
endif()

function(kelo_write_if_changed path text)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${path} "${text}")
endfunction()

kelo_write_if_changed(${OUT_DIR}/kelo/SourceVersion.h
  "// Written by cmake/SourceVersion.cmake at build time.\n#pragma once\n#define KELO_SOURCE_COMMIT \"${commit}\"\n")
kelo_write_if_changed(${OUT_DIR}/source-date-epoch "${epoch}\n")
