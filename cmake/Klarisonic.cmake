# Helpers shared by the subsystem folders.

include(GoogleTest)

# Every library, program, test and benchmark is made by one of the helpers
# below, which also record it for the layering check (kls_check_layering at
# the end of the top-level CMakeLists.txt). The check holds the include graph
# to the link graph: a file may include headers of its own target, of the
# targets it links directly and of what those pass on PUBLIC; a header only
# those of its target's PUBLIC side. Engine libraries link no Qt Widgets.
# The graph of all libraries, lowest first, is written to
# build/library-graph.txt, and docs/LIBRARIES.md is held to it.

# kls_library(<target> [WINDOWS] [DIRS <subfolders…>] [EXCLUDE <subfolders…>]
#             [HEADERS <files…>] [PUBLIC <libs…>] [PRIVATE <libs…>])
# A static library of every .cpp/.h below the calling folder (or below the
# given subfolders, leaving out the EXCLUDE subfolders), with the source root
# as include root; or, with HEADERS,
# a header-only library of just those files, which the folder's other
# libraries then leave out. PUBLIC lists what the library's headers include
# (its users may include it too), PRIVATE what only its .cpp files include.
# A library is an engine library, which may not link Qt Widgets, unless it
# says WINDOWS. Engine libraries are named <subsystem>_core, the window
# libraries above them <subsystem> (devices_core and devices).
function(kls_library target)
  cmake_parse_arguments(ARG "WINDOWS" "" "DIRS;EXCLUDE;HEADERS;PUBLIC;PRIVATE" ${ARGN})
  if(ARG_HEADERS)
    set(headers)
    foreach(h ${ARG_HEADERS})
      get_filename_component(h ${h} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND headers ${h})
    endforeach()
    set_property(GLOBAL APPEND PROPERTY KLS_HEADER_ONLY_FILES ${headers})
    add_library(${target} INTERFACE ${headers})
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
  else()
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
    kls_unclaimed_files(sources)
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
      add_library(${target} INTERFACE ${sources})
      target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    endif()
  endif()

  if(ARG_WINDOWS)
    kls_register_target(${target} windows)
  else()
    kls_register_target(${target} engine)
  endif()
  if(ARG_PUBLIC)
    kls_link(${target} PUBLIC ${ARG_PUBLIC})
  endif()
  if(ARG_PRIVATE)
    kls_link(${target} PRIVATE ${ARG_PRIVATE})
  endif()
endfunction()

# kls_unclaimed_files(<list variable>): drops the files a header-only library
# owns already, so every file belongs to one target.
function(kls_unclaimed_files var)
  get_property(claimed GLOBAL PROPERTY KLS_HEADER_ONLY_FILES)
  set(files ${${var}})
  if(claimed)
    list(REMOVE_ITEM files ${claimed})
  endif()
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# kls_register_target(<target> <engine|windows|program|test|bench>): puts a
# target made without the helpers (a shared library, a module) under the
# layering check.
function(kls_register_target target kind)
  set_property(TARGET ${target} PROPERTY KLS_KIND ${kind})
  set_property(GLOBAL APPEND PROPERTY KLS_TARGETS ${target})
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
  kls_unclaimed_files(sources)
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
  kls_register_target(${name} test)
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
  kls_register_target(${name} bench)
endfunction()

# kls_check_layering(): called once, after every folder has joined the build.
# Writes what the layering check needs (each recorded target's files, its
# PUBLIC and PRIVATE links, the header folders of the Qt modules) and runs
# cmake/CheckLayering.cmake in every build whose files changed; a violation
# fails the build.
function(kls_check_layering)
  get_property(targets GLOBAL PROPERTY KLS_TARGETS)
  set(dir ${CMAKE_BINARY_DIR}/layering)
  set(text "# Written by kls_check_layering; read by cmake/CheckLayering.cmake.\n")
  string(APPEND text "set(KLS_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")\n")
  string(APPEND text "set(KLS_TARGETS \"${targets}\")\n")
  set(all_files)
  set(qt_modules)
  foreach(t ${targets})
    string(MAKE_C_IDENTIFIER ${t} id)
    get_target_property(kind ${t} KLS_KIND)
    get_target_property(type ${t} TYPE)
    get_target_property(source_dir ${t} SOURCE_DIR)
    get_target_property(sources ${t} SOURCES)
    if(NOT sources)
      set(sources)
    endif()
    set(files)
    foreach(f ${sources})
      if(NOT f MATCHES "^\\$<")
        get_filename_component(f ${f} ABSOLUTE BASE_DIR ${source_dir})
        list(APPEND files ${f})
      endif()
    endforeach()
    list(APPEND all_files ${files})
    set(direct)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${t} INTERFACE_LINK_LIBRARIES)
    kls_link_items(direct direct_only)
    kls_link_items(interface link_only)
    set(private ${direct})
    if(interface)
      list(REMOVE_ITEM private ${interface})
    endif()
    set(linked ${direct} ${interface} ${link_only})
    list(REMOVE_DUPLICATES linked)
    foreach(l ${linked})
      if(l MATCHES "^Qt6::")
        list(APPEND qt_modules ${l})
      endif()
    endforeach()
    string(APPEND text "set(KLS_${id}_NAME \"${t}\")\n"
      "set(KLS_${id}_KIND \"${kind}\")\n"
      "set(KLS_${id}_FILES \"${files}\")\n"
      "set(KLS_${id}_PUBLIC \"${interface}\")\n"
      "set(KLS_${id}_PRIVATE \"${private}\")\n"
      "set(KLS_${id}_LINKED \"${linked}\")\n")
  endforeach()
  # Qt modules with what they pass on, and the folder of their headers.
  set(done)
  while(qt_modules)
    list(POP_FRONT qt_modules m)
    if(m IN_LIST done OR NOT TARGET ${m})
      continue()
    endif()
    list(APPEND done ${m})
    string(MAKE_C_IDENTIFIER ${m} id)
    string(REPLACE "Qt6::" "Qt" folder ${m})
    get_target_property(includes ${m} INTERFACE_INCLUDE_DIRECTORIES)
    set(header_dir "")
    foreach(i ${includes})
      if(i MATCHES "/${folder}$")
        set(header_dir ${i})
      endif()
    endforeach()
    get_target_property(deps ${m} INTERFACE_LINK_LIBRARIES)
    set(qt_deps)
    foreach(d ${deps})
      if(d MATCHES "^Qt6::[A-Za-z]+$")
        list(APPEND qt_deps ${d})
        list(APPEND qt_modules ${d})
      endif()
    endforeach()
    string(APPEND text "set(KLS_${id}_NAME \"${m}\")\n"
      "set(KLS_${id}_KIND \"imported\")\n"
      "set(KLS_${id}_HEADER_DIR \"${header_dir}\")\n"
      "set(KLS_${id}_PUBLIC \"${qt_deps}\")\n"
      "set(KLS_${id}_LINKED \"${qt_deps}\")\n")
  endwhile()
  string(APPEND text "set(KLS_QT_MODULES \"${done}\")\n")
  file(CONFIGURE OUTPUT ${dir}/manifest.cmake CONTENT "${text}" @ONLY)

  set(checker ${CMAKE_SOURCE_DIR}/cmake/CheckLayering.cmake)
  add_custom_command(OUTPUT ${dir}/checked
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${dir}/manifest.cmake -DGRAPH=${CMAKE_BINARY_DIR}/library-graph.txt
            -P ${checker}
    COMMAND ${CMAKE_COMMAND} -DGRAPH=${CMAKE_BINARY_DIR}/library-graph.txt -DDOCS=${CMAKE_SOURCE_DIR}/docs/LIBRARIES.md
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckLibraryDocs.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${dir}/checked
    DEPENDS ${checker} ${CMAKE_SOURCE_DIR}/cmake/CheckLibraryDocs.cmake ${CMAKE_SOURCE_DIR}/docs/LIBRARIES.md
            ${dir}/manifest.cmake ${all_files}
    COMMENT "Checking the layering of the libraries" VERBATIM)
  add_custom_target(check_layering ALL DEPENDS ${dir}/checked)
endfunction()

# kls_link_items(<list variable> <link-only variable>): the target names in a
# link list, without CMake's directory markers; $<LINK_ONLY:x> (a PRIVATE
# link passed on by a static library) goes to the second list.
function(kls_link_items var link_only_var)
  set(items)
  set(link_only)
  foreach(l ${${var}})
    if(l MATCHES "^::@" OR l MATCHES "-NOTFOUND$")
      continue()
    elseif(l MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
      list(APPEND link_only ${CMAKE_MATCH_1})
    elseif(l MATCHES "^\\$<LINK_LIBRARY:[^,]+,([^>]+)>$")
      list(APPEND items ${CMAKE_MATCH_1})
    elseif(NOT l MATCHES "^\\$<")
      list(APPEND items ${l})
    endif()
  endforeach()
  set(${var} ${items} PARENT_SCOPE)
  set(${link_only_var} ${link_only} PARENT_SCOPE)
endfunction()
