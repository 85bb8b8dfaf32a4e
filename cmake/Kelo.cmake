# Shared helpers for the subsystem targets.

set(KELO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)

if(KELO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KELO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT KELO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KELO_SANITIZE must be address, thread or empty")
endif()

# kelo_library(NAME DEPS dep...): a static library from NAME's folder,
# sources src/*.cpp, public headers include/.
function(kelo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_options(${name} PRIVATE ${KELO_WARNINGS})
endfunction()

# kelo_add_part(DIR): adds DIR below the current folder. A missing folder is a broken checkout,
# not a smaller build, so it stops the configure instead of being skipped.
function(kelo_add_part dir)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    message(FATAL_ERROR "${where}/CMakeLists.txt is missing: the source tree is incomplete")
  endif()
  add_subdirectory(${dir})
endfunction()

find_package(Threads REQUIRED)

# kelo_resolve_auto(VAR PACKAGE): an AUTO setting becomes ON where PACKAGE is found, OFF with a
# note where not. It is resolved on every configure, so installing the package later turns the
# part on without editing the cache.
function(kelo_resolve_auto var package)
  if(${var} STREQUAL "AUTO")
    find_package(${package} QUIET)
    if(${package}_FOUND)
      set(${var} ON PARENT_SCOPE)
    else()
      message(STATUS "${package} not found: ${var} is OFF")
      set(${var} OFF PARENT_SCOPE)
    endif()
  endif()
endfunction()

# kelo_test(NAME SOURCES src... DEPS dep... LABELS label... [TIMEOUT s]): one GoogleTest
# executable, registered with CTest as one test. Labels: unit, render, gui, watch.
function(kelo_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_options(${name} PRIVATE ${KELO_WARNINGS})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
  # Windows on one X display share focus and simulated input: one GUI test at a time.
  if("gui" IN_LIST ARG_LABELS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK kelo_x_display)
  endif()
  if(ARG_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENV}")
  endif()
endfunction()

# kelo_install_completions(PROGRAM): PROGRAM's shell completions from app/completion, each where
# its shell looks for completions that a package installs.
function(kelo_install_completions program)
  set(from ${PROJECT_SOURCE_DIR}/app/completion)
  install(FILES ${from}/${program}.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME ${program})
  install(FILES ${from}/_${program} DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  install(FILES ${from}/${program}.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
endfunction()
