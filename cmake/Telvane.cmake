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

# telvane_library(NAME DIRS dir... [LIBS lib...] [EXCLUDE regex])
# A static library made of every .cpp/.h in the given folders, so that adding a file needs no
# edit here; EXCLUDE leaves out the files whose path matches (they belong to another library).
# A folder without sources yet gives an interface library.
function(telvane_library name)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DIRS;LIBS" ${ARGN})
  set(files)
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(APPEND files ${found})
  endforeach()
  if(ARG_EXCLUDE)
    list(FILTER files EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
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

# telvane_test(NAME LABEL area SOURCES src... [LIBS lib...])
# One GoogleTest program; every test in it carries the area label, so `ctest -L area` runs one area.
function(telvane_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  telvane_refresh_automoc(${name} ${ARG_SOURCES})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
