# Helpers shared by the subsystem folders.

include(GoogleTest)

# kls_library(<target> [DIRS <subfolders…>] [EXCLUDE <subfolders…>])
# A static library of every .cpp/.h below the calling folder (or below the
# given subfolders), leaving out the EXCLUDE subfolders, with the folder itself
# as include root.
function(kls_library target)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE" ${ARGN})
  set(patterns)
  if(ARG_DIRS)
    foreach(d ${ARG_DIRS})
      list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h)
    endforeach()
  else()
    set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
  foreach(d ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${d}/")
  endforeach()
  set(units ${sources})
  list(FILTER units INCLUDE REGEX "\\.cpp$")
  if(units)
    # Headers are listed too, so that automoc sees every Q_OBJECT header even
    # when it was added after the last configure.
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    # Automoc does not rerun by itself when a header joins between two
    # builds (it only watches the files it parsed last time), so a changed
    # file list drops its stamp.
    string(JOIN "\n" listing ${sources})
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
    set(previous "")
    if(EXISTS ${list_file})
      file(READ ${list_file} previous)
    endif()
    if(NOT previous STREQUAL listing)
      file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
      file(WRITE ${list_file} "${listing}")
    endif()
  else()
    # Nothing written here yet: an empty target others can already link.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
  endif()
endfunction()

# kls_add_subfolders()
# Adds every subfolder of the calling folder that has a CMakeLists.txt, so a
# new layer or suite joins the build without editing its parent.
function(kls_add_subfolders)
  file(GLOB dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir ${dirs})
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# kls_copy_data_files(<target> <glob…>)
# Copies data files that lie beside the sources (.txr texts and the like)
# into build/bin whenever <target> is built, keeping their names.
function(kls_copy_data_files target)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${ARGN})
  set(outputs)
  foreach(f ${files})
    get_filename_component(name ${f} NAME)
    add_custom_command(OUTPUT ${KLS_BIN_DIR}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${KLS_BIN_DIR}/${name}
      DEPENDS ${f} VERBATIM)
    list(APPEND outputs ${KLS_BIN_DIR}/${name})
    install(FILES ${f} DESTINATION bin)
  endforeach()
  if(outputs)
    add_custom_target(${target}_data ALL DEPENDS ${outputs})
    add_dependencies(${target} ${target}_data)
  endif()
endfunction()

# kls_link(<target> <PUBLIC|PRIVATE> <libs…>): target_link_libraries that also
# works while <target> is still an empty INTERFACE library.
function(kls_link target scope)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${target} INTERFACE ${ARGN})
  else()
    target_link_libraries(${target} ${scope} ${ARGN})
  endif()
endfunction()

# kls_test_folder(<name> LIBS <targets…> [PROPERTIES …])
# One suite of every .cpp in the calling folder (tests and their doubles), so
# that new test files join without editing the CMakeLists.txt.
function(kls_test_folder name)
  cmake_parse_arguments(ARG "" "" "LIBS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(sources)
    kls_test(${name} SOURCES ${sources} LIBS ${ARG_LIBS} PROPERTIES ${ARG_PROPERTIES})
  endif()
endfunction()

# kls_test(<name> SOURCES <files…> LIBS <targets…> [GUI] [PROPERTIES <ctest properties…>])
# One GoogleTest executable; each test case becomes a CTest test.
function(kls_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kls_test_support GTest::gtest GTest::gmock)
  if(ARG_PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${KLS_BIN_DIR} PROPERTIES ${ARG_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${KLS_BIN_DIR})
  endif()
endfunction()

# kls_benchmark(<name> SOURCES <files…> LIBS <targets…>)
function(kls_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
