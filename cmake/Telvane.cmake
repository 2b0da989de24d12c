include(GoogleTest)

# Ninja's moc step remembers only the files it read last time, so a file added to a target later
# (found by a glob) would never be scanned. When a target's file list changes, drop its moc stamp.
function(telvane_refresh_automoc name)
  string(SHA1 digest "${ARGN}")
  if(NOT "${digest}" STREQUAL "${TELVANE_AUTOMOC_${name}}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    set(TELVANE_AUTOMOC_${name} ${digest} CACHE INTERNAL "")
  endif()
endfunction()

# telvane_library(NAME DIRS dir... [LIBS lib...])
# A static library made of every .cpp/.h in the given folders, so that adding a file needs no
# edit here. A folder without sources yet gives an interface library.
function(telvane_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
  set(files)
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(APPEND files ${found})
  endforeach()
  set(sources ${files})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${files})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    telvane_refresh_automoc(${name} ${files})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# telvane_test(NAME LABEL area SOURCES src... [LIBS lib...] [REALTIME pattern...] [LONG pattern...])
# One GoogleTest program; every test in it carries the area label, so `ctest -L area` runs one area.
#
# The suite runs many tests side by side (scripts/test.sh), and most of its time is spent waiting:
# calls through the virtual modem run the line at its speed, efax and a print spooler take their
# time. REALTIME names those tests, as GoogleTest filter patterns (`Suite.*`, `*/Param.*/Case*`):
# they also carry the label `realtime` (so `ctest -LE realtime` leaves them out) and hold one slot
# of the `realtime` resource in test-resources.json (written below), so that many of them wait side by
# side. Every other test holds one of the machine's processors (the `cpus` resource) for as long as
# it runs, so that work for the processor never piles up beside the real-time calls and slows their
# answers, while the real-time calls never keep it from the processors. LONG names real-time tests
# of a minute or more (Class 1 calls at line speed), started first so that the last of them does
# not finish long after the rest.
function(telvane_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS;REALTIME;LONG" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  telvane_refresh_automoc(${name} ${ARG_SOURCES})

  # Each group is discovered with its own filter (patterns joined by ':', GoogleTest's "or"), and
  # the rest with the negation of all of them, so that every test lands in exactly one group.
  set(groups)
  set(taken)
  if(ARG_LONG)
    list(JOIN ARG_LONG ":" long)
    list(APPEND groups long)
    list(APPEND taken ${ARG_LONG})
  endif()
  if(ARG_REALTIME)
    list(JOIN ARG_REALTIME ":" realtime)
    if(ARG_LONG)
      string(APPEND realtime "-${long}")
    endif()
    list(APPEND groups realtime)
    list(APPEND taken ${ARG_REALTIME})
  endif()
  set(others "")
  if(taken)
    list(JOIN taken ":" others)
    set(others "-${others}")
  endif()
  list(APPEND groups others)

  # List-valued properties (two labels, a resource group) do not survive gtest_discover_tests'
  # PROPERTIES, so they are set by a script CTest runs after the discovered tests are defined.
  set(script "")
  foreach(group ${groups})
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      TEST_FILTER "${${group}}"
      TEST_LIST ${name}_${group}
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    if(group STREQUAL "others")
      set(properties "LABELS [==[${ARG_LABEL}]==] RESOURCE_GROUPS cpus:1")
    else()
      set(properties "LABELS [==[${ARG_LABEL};realtime]==] RESOURCE_GROUPS realtime:1")
      string(APPEND properties " COST ${TELVANE_TEST_COST_${group}}")
    endif()
    string(APPEND script
      "if(${name}_${group})\n"
      "  set_tests_properties(\${${name}_${group}} PROPERTIES ${properties})\n"
      "endif()\n")
  endforeach()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${file} "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# Starting order on a machine that has not run the suite yet (afterwards CTest orders by the times
# it measured): the longest real-time tests first, then the other real-time ones, then the rest.
set(TELVANE_TEST_COST_long 1000)
set(TELVANE_TEST_COST_realtime 100)

# The resources tests hold (see telvane_test), for `ctest --resource-spec-file`: one slot of `cpus`
# per processor of this machine, and 16 real-time tests waiting at once (8 under the sanitizers,
# which make each of them work the processor harder). CTest's -j must leave room for all of them.
cmake_host_system_information(RESULT TELVANE_PROCESSORS QUERY NUMBER_OF_LOGICAL_CORES)
if(TELVANE_SANITIZE)
  set(TELVANE_REALTIME_SLOTS 8)
else()
  set(TELVANE_REALTIME_SLOTS 16)
endif()
file(WRITE ${PROJECT_BINARY_DIR}/test-resources.json
  "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\n"
  "  \"cpus\": [{\"id\": \"processors\", \"slots\": ${TELVANE_PROCESSORS}}],\n"
  "  \"realtime\": [{\"id\": \"waiting\", \"slots\": ${TELVANE_REALTIME_SLOTS}}]}]}\n")

# telvane_forbid_includes(TARGET DIR REGEX)
# Fails the configuration when a source of DIR includes a header whose name matches REGEX: the
# layers below may not reach up.
function(telvane_forbid_includes target dir regex)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
      if(line MATCHES "include[ \t]*[<\"](${regex})")
        message(FATAL_ERROR "${target}: ${source} may not include ${line}")
      endif()
    endforeach()
  endforeach()
endfunction()

# telvane_forbid_links(TARGET REGEX)
# Fails the configuration when TARGET links, directly or through any target it links, a library
# whose name matches REGEX. Call it once every target exists (cmake_language(DEFER ...)).
function(telvane_forbid_links target regex)
  set(pending ${target})
  set(seen)
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(NOT current STREQUAL target AND current MATCHES "${regex}")
      message(FATAL_ERROR "${target} may not link ${current} (found in its link closure)")
    endif()
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending ${aliased})
      continue()
    endif()
    set(links)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(values ${current} ${property})
      if(values)
        list(APPEND links ${values})
      endif()
    endforeach()
    foreach(link ${links})
      # A generator expression's plain target names still count.
      string(REGEX REPLACE "\\$<[^:>]*:([^>]*)>" "\\1" link "${link}")
      if(link AND NOT link MATCHES "^-")
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
endfunction()
