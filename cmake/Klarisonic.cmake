# Helpers shared by the subsystem folders.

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
# One GoogleTest executable; each of its test suites becomes a CTest test.
function(kls_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kls_test_support GTest::gtest GTest::gmock)
  kls_register_target(${name} test)
  kls_discover_tests(${name} ${ARG_PROPERTIES})
endfunction()

# kls_discover_tests(<target> [<ctest properties…>])
# Lists the suite's tests when it is linked, not when CTest starts (CMake's
# own discovery rewrote its files at every configure and listed every
# executable again in every run), and makes one CTest test of each GoogleTest
# suite (cmake/ListTestSuites.cmake says why).
function(kls_discover_tests target)
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
  string(REPLACE ";" "|" props "${ARGN}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${target}> -D TARGET=${target}
      -D OUT=${base}_suites.cmake -D WORKDIR=${KLS_BIN_DIR} -D PROPS=${props}
      -P ${PROJECT_SOURCE_DIR}/cmake/ListTestSuites.cmake
    BYPRODUCTS ${base}_suites.cmake
    VERBATIM)
  # The known cost of the target's long suites (KLS_TEST_COSTS, set in tests/).
  set(costs "")
  set(known ${KLS_TEST_COSTS})
  while(known)
    list(POP_FRONT known test cost)
    if(test MATCHES "^${target}/")
      string(APPEND costs "  list(FIND ${target}_TESTS [==[${test}]==] at)\n"
        "  if(NOT at EQUAL -1)\n"
        "    set_tests_properties([==[${test}]==] PROPERTIES COST ${cost})\n"
        "  endif()\n")
    endif()
  endwhile()
  file(WRITE ${base}_include.cmake
    "if(EXISTS \"${base}_suites.cmake\")\n"
    "  include(\"${base}_suites.cmake\")\n"
    "${costs}"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()

# kls_test_properties(<suite> MATCHING <regex> PROPERTIES <ctest properties…>)
# Sets CTest properties on the tests of <suite> that run a case whose
# "Suite.Case" name matches <regex>; call it in the folder that made the
# suite. The names are known only once the suite has been listed, so CTest
# applies them after the listing.
function(kls_test_properties target)
  cmake_parse_arguments(ARG "" "MATCHING" "PROPERTIES" ${ARGN})
  # A file per call: a suite may have several sets of properties.
  string(MD5 key "${ARG_MATCHING}")
  string(SUBSTRING ${key} 0 8 key)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties_${key}.cmake)
  file(WRITE ${file}
    "foreach(case IN LISTS ${target}_CASES)\n"
    "  if(case MATCHES [==[${ARG_MATCHING}]==])\n"
    "    string(REGEX REPLACE [==[\\..*$]==] \"\" suite \"\${case}\")\n"
    "    set_tests_properties(\"${target}/\${suite}\" PROPERTIES ${ARG_PROPERTIES})\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# kls_test_realtime(<suite> MATCHING <regex> [LOCKS <the suite's own locks…>])
# The tests of <suite> running a matching case play or record through a sound
# server and compare what was heard with the clock. Every other suite lowers
# its own priority (tests/support/TestMain.cpp), so these keep time beside
# CPU-bound ones; among themselves they take turns (lock "realtime_audio",
# beside the LOCKS named), and they start first, so that their turns do not
# queue up at the end of a run.
function(kls_test_realtime target)
  cmake_parse_arguments(ARG "" "MATCHING" "LOCKS" ${ARGN})
  string(MD5 key "realtime ${ARG_MATCHING}")
  string(SUBSTRING ${key} 0 8 key)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_realtime_${key}.cmake)
  set(locks ${ARG_LOCKS} realtime_audio)
  # Each suite once, however many of its cases match (CTest appends to a
  # test's environment).
  file(WRITE ${file}
    "set(marked)\n"
    "foreach(case IN LISTS ${target}_CASES)\n"
    "  if(case MATCHES [==[${ARG_MATCHING}]==])\n"
    "    string(REGEX REPLACE [==[\\..*$]==] \"\" suite \"\${case}\")\n"
    "    list(FIND marked \"\${suite}\" at)\n"
    "    if(at EQUAL -1)\n"
    "      list(APPEND marked \"\${suite}\")\n"
    "      set_tests_properties(\"${target}/\${suite}\" PROPERTIES RESOURCE_LOCK \"${locks}\"\n"
    "        ENVIRONMENT KLS_TEST_REALTIME=1 COST 1000)\n"
    "    endif()\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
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
        # Generated files (the unity batches) include only files of the
        # target, which the check reads anyway.
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${f} NORMALIZE generated)
        if(NOT generated)
          list(APPEND files ${f})
        endif()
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

# ---- compile time -------------------------------------------------------------
# Most of a file's compile time went into the same Qt, GoogleTest and standard
# headers, parsed again for every file. Each library, test and benchmark the
# helpers make gets the precompiled header of its kind, compiled once for all
# targets of that kind (which share one set of flags); libraries and test
# suites are moreover compiled in batches of files (unity builds).
# KLS_PCH=OFF and KLS_UNITY=OFF turn either off: the build must pass without
# them too, as every file includes what it uses.
option(KLS_PCH "Precompiled headers shared between the targets of one kind" ON)
option(KLS_UNITY "Compile libraries and test suites in batches of files" ON)
set(KLS_UNITY_BATCH 8 CACHE STRING "Source files per unity batch")

# The kinds, each with what its header holds and what its users link: the
# standard library for engine libraries without Qt; Qt Core for engine
# libraries (never Qt Widgets); Qt Widgets for window libraries and programs;
# Qt Test and GoogleTest besides for the test suites and their support.
set(KLS_PCH_HEADERS_std
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
  <functional> <map> <memory> <mutex> <optional> <string> <thread> <utility> <vector>)
set(KLS_PCH_HEADERS_core ${KLS_PCH_HEADERS_std}
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo>
  <QHash> <QList> <QObject> <QPointer> <QProcess> <QString> <QStringList> <QThread> <QTimer>)
set(KLS_PCH_HEADERS_widgets ${KLS_PCH_HEADERS_core}
  <QAction> <QApplication> <QCheckBox> <QCloseEvent> <QComboBox> <QDialog> <QGridLayout>
  <QGroupBox> <QHBoxLayout> <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QListWidget>
  <QMainWindow> <QMdiArea> <QMdiSubWindow> <QMenu> <QMouseEvent> <QPainter>
  <QPlainTextEdit> <QPushButton> <QRadioButton> <QScreen> <QSpinBox> <QTabWidget>
  <QVBoxLayout> <QWidget>)
set(KLS_PCH_HEADERS_test ${KLS_PCH_HEADERS_widgets} <QTemporaryDir> <QTest> <gtest/gtest.h>)
set(KLS_PCH_LINKS_std)
set(KLS_PCH_LINKS_core Qt6::Core)
set(KLS_PCH_LINKS_widgets Qt6::Widgets)
set(KLS_PCH_LINKS_test Qt6::Widgets Qt6::Test Qt6::Network GTest::gtest)

# kls_speed_up_targets(): called once, after every folder has joined the
# build and before kls_check_layering.
function(kls_speed_up_targets)
  kls_drop_idle_autogen()
  get_property(targets GLOBAL PROPERTY KLS_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(kind ${t} KLS_KIND)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    if(KLS_UNITY AND kind MATCHES "^(test|windows|engine)$")
      kls_unity(${t})
    endif()
    kls_pch_kind(${t} pch_kind)
    if(pch_kind STREQUAL "test" AND NOT kind STREQUAL "bench")
      kls_test_optimize(${t})
    endif()
    if(KLS_PCH)
      get_target_property(visibility ${t} CXX_VISIBILITY_PRESET)
      get_target_property(own ${t} PRECOMPILE_HEADERS)
      # The standard library's header is built for libraries (-fPIC), a
      # hidden-visibility target would export what it declares, and the test
      # header is optimised as test code.
      if(own OR visibility OR pch_kind STREQUAL "none" OR (pch_kind STREQUAL "std" AND type STREQUAL "EXECUTABLE")
         OR (pch_kind STREQUAL "test" AND kind STREQUAL "bench"))
        continue()
      endif()
      kls_pch_donor(${pch_kind})
      set_target_properties(${t} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM kls_pch_${pch_kind})
    endif()
  endforeach()
endfunction()

# kls_all_targets(<dir> <out>): every target made in <dir> and below.
function(kls_all_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    kls_all_targets(${d} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# kls_quick_moc(<out>): the moc that automoc runs, written once into the
# build folder. Automoc hands moc the compiler's own include folders too, and
# moc then read the standard library's headers behind every Qt header it
# followed: half its time, and automoc is not cached, so a build from a filled
# compiler cache spent minutes in it. Without them moc finds the Qt headers
# and ours as before, and writes the same sources.
function(kls_quick_moc out)
  set(wrapper ${CMAKE_BINARY_DIR}/tools/kls-moc)
  set(${out} ${wrapper} PARENT_SCOPE)
  get_property(done GLOBAL PROPERTY KLS_QUICK_MOC)
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY KLS_QUICK_MOC TRUE)
  set(skip "")
  foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
    string(APPEND skip " \"${dir}\"")
  endforeach()
  set(text [==[#!/usr/bin/env bash
# Written by cmake/Klarisonic.cmake (kls_quick_moc): moc without the
# compiler's own include folders.
skip=(@skip@)
args=()
for a in "$@"; do
  if [[ $a == -I* ]]; then
    for d in "${skip[@]}"; do
      if [[ ${a#-I} == "$d" ]]; then continue 2; fi
    done
  fi
  args+=("$a")
done
exec "$<TARGET_FILE:Qt6::moc>" "${args[@]}"
]==])
  string(CONFIGURE "${text}" text @ONLY)
  file(GENERATE OUTPUT ${wrapper} CONTENT "${text}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()

# kls_drop_idle_autogen(): automoc off for every target without a class for
# moc. Automoc reads a target's listed files and the header beside each
# source; where none of those names a Qt meta-object macro or includes a
# generated file, its two steps (running moc, compiling an empty moc source
# under the precompiled header) only cost time. Most test plug-ins and
# benchmarks are such targets.
function(kls_drop_idle_autogen)
  kls_all_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(automoc ${t} AUTOMOC)
    if(NOT automoc)
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    get_target_property(source_dir ${t} SOURCE_DIR)
    set(files)
    set(needed FALSE)
    foreach(f ${sources})
      if(f MATCHES "^\\$<" OR f MATCHES "\\.(qrc|ui)$")
        set(needed TRUE)
        break()
      endif()
      get_filename_component(f ${f} ABSOLUTE BASE_DIR ${source_dir})
      list(APPEND files ${f})
      if(f MATCHES "^(.*)\\.cpp$" AND EXISTS ${CMAKE_MATCH_1}.h)
        list(APPEND files ${CMAKE_MATCH_1}.h)
      endif()
    endforeach()
    foreach(f ${files})
      if(needed)
        break()
      endif()
      # A generated file that says automoc may skip it (build/tests/
      # TestPaths.cpp) holds no class for moc, written yet or not: a fresh
      # build folder decides as a reconfigured one does.
      get_source_file_property(skip ${f} TARGET_DIRECTORY ${t} SKIP_AUTOGEN)
      if(skip)
        continue()
      endif()
      if(NOT EXISTS ${f})
        # A generated file: what it will hold is not known yet.
        set(needed TRUE)
      else()
        file(STRINGS ${f} hits LIMIT_COUNT 1
          REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|Q_INTERFACES|#[ \t]*include[ \t]*[\"<](.*/)?(moc_|ui_|qrc_)|\\.moc[\">]")
        if(hits)
          set(needed TRUE)
        endif()
      endif()
    endforeach()
    if(NOT needed)
      set_target_properties(${t} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    else()
      kls_quick_moc(moc)
      set_target_properties(${t} PROPERTIES AUTOMOC_EXECUTABLE ${moc})
    endif()
  endforeach()
endfunction()

# kls_pch_kind(<target> <out>): std, core, widgets or test, by what the
# target reaches through its links; none when no shared header fits it.
function(kls_pch_kind target out)
  # What reaches the target's compile line: its own links, and what those
  # pass on through their interface (a static library's private links,
  # $<LINK_ONLY:…>, bring nothing to compile with).
  get_target_property(queue ${target} LINK_LIBRARIES)
  if(NOT queue)
    set(queue)
  endif()
  set(seen)
  set(foreign_flags)
  while(queue)
    list(POP_FRONT queue t)
    if(t MATCHES "^\\$<" OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(NOT TARGET ${t})
      # An imported target of another folder (pkg-config's): its flags cannot
      # be read from here.
      if(t MATCHES "::" AND NOT t MATCHES "^(Qt6|GTest)::")
        list(APPEND foreign_flags ${t})
      endif()
      continue()
    endif()
    get_target_property(imported ${t} IMPORTED)
    if(imported AND NOT t MATCHES "^(Qt6|GTest)::")
      get_target_property(options ${t} INTERFACE_COMPILE_OPTIONS)
      get_target_property(definitions ${t} INTERFACE_COMPILE_DEFINITIONS)
      if(options OR definitions)
        list(APPEND foreign_flags ${t})
      endif()
    endif()
    get_target_property(interface ${t} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND queue ${interface})
    endif()
  endwhile()
  if(foreign_flags)
    # A library of the system that brings flags of its own (pkg-config's
    # -D_REENTRANT) would not match any shared header.
    set(${out} none PARENT_SCOPE)
  elseif("GTest::gtest" IN_LIST seen AND "Qt6::Widgets" IN_LIST seen)
    # A suite without windows takes the header of its Qt modules.
    set(${out} test PARENT_SCOPE)
  elseif("Qt6::Widgets" IN_LIST seen)
    set(${out} widgets PARENT_SCOPE)
  elseif("Qt6::Core" IN_LIST seen)
    set(${out} core PARENT_SCOPE)
  else()
    set(${out} std PARENT_SCOPE)
  endif()
endfunction()

# kls_pch_donor(<kind>): the library kls_pch_<kind> that compiles the kind's
# header once; every target of that kind reuses it.
function(kls_pch_donor pch_kind)
  set(donor kls_pch_${pch_kind})
  if(TARGET ${donor})
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/pch/${donor}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Compiles the precompiled header of the ${pch_kind} targets.\n")
  add_library(${donor} STATIC ${source})
  set_target_properties(${donor} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_link_libraries(${donor} PRIVATE ${KLS_PCH_LINKS_${pch_kind}})
  target_precompile_headers(${donor} PRIVATE ${KLS_PCH_HEADERS_${pch_kind}})
  if(pch_kind STREQUAL "test")
    kls_test_optimize(${donor})
  endif()
endfunction()

# Test code (whatever links GoogleTest: the suites and their support) is
# compiled with KLS_TEST_OPTIMIZE; the libraries under test and the
# benchmarks keep the build type's optimisation. Test files are large
# expansions of GoogleTest macros run once each, where -O2 costs compile time
# and gains nothing. Empty keeps the build type's flags for them too.
set(KLS_TEST_OPTIMIZE "-O1" CACHE STRING "Optimisation of test code in optimised builds")

# kls_test_optimize(<target>)
function(kls_test_optimize target)
  if(KLS_TEST_OPTIMIZE)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:${KLS_TEST_OPTIMIZE}>)
  endif()
endfunction()

# kls_unity_apart(<target> <file> <taken names> <apart out> <clash out>): the
# file's KLS_UNITY_APART names, and whether one of them is taken already.
function(kls_unity_apart target file taken apart_out clash_out)
  get_source_file_property(apart ${file} TARGET_DIRECTORY ${target} KLS_UNITY_APART)
  if(NOT apart)
    set(apart "")
  endif()
  set(clash FALSE)
  foreach(name ${apart})
    if(name IN_LIST taken)
      set(clash TRUE)
    endif()
  endforeach()
  set(${apart_out} "${apart}" PARENT_SCOPE)
  set(${clash_out} ${clash} PARENT_SCOPE)
endfunction()

# kls_unity(<target>): compiles the target's .cpp files of our tree in batches
# of KLS_UNITY_BATCH. Files that define the same file-local name list it in
# their KLS_UNITY_APART property and get batches apart; a file that cannot
# share a batch at all says so with SKIP_UNITY_BUILD_INCLUSION. CMake's own
# UNITY_BUILD is not used: its batch files name the sources by absolute path,
# so a fresh clone in another folder would miss the compiler cache for every
# batch; ours name them from the source root, which is on every target's
# include path.
function(kls_unity target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(units)
  foreach(f ${sources})
    if(f MATCHES "^\\$<" OR NOT f MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(f ${f} ABSOLUTE BASE_DIR ${source_dir})
    # A generated file (build/tests/TestPaths.cpp) holds the clone's paths:
    # in a batch it would keep the whole batch from the compiler cache.
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${f} NORMALIZE inside)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${f} NORMALIZE generated)
    get_source_file_property(skip ${f} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(inside AND NOT generated AND NOT skip)
      list(APPEND units ${f})
    endif()
  endforeach()
  list(LENGTH units count)
  # Qt's generated moc sources of the target (one file that includes them
  # all) join the last batch instead of being compiled on their own: as a
  # step of its own each loaded the whole precompiled header and parsed the
  # target's headers again. Automoc writes that file before any source of the
  # target compiles; the batch names it relative to itself, so that a clone
  # in another folder still hits the compiler cache.
  get_target_property(automoc ${target} AUTOMOC)
  set(mocs "")
  # Without them a batch needs two files; with them one is enough.
  set(batch_min 2)
  if(automoc AND count GREATER 0)
    set(batch_min 1)
    get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
    if(NOT autogen_dir)
      set(autogen_dir ${binary_dir}/${target}_autogen)
    endif()
    set(mocs ${autogen_dir}/mocs_compilation.cpp)
    file(RELATIVE_PATH mocs_rel ${binary_dir}/${target}_unity ${mocs})
    # The file stays a source of the target (automoc adds it), but is only
    # compiled through the batch.
    set_source_files_properties(${mocs} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  endif()
  set(batch_files)
  set(index 0)
  # Whole batches, the last one smaller; a single file left over joins the
  # batch before it (or the moc sources).
  # Files that name the same KLS_UNITY_APART entry (a file-local name they
  # both define) go to different batches.
  while(NOT count LESS batch_min)
    set(batch)
    set(taken)
    set(rest)
    foreach(f ${units})
      list(LENGTH batch size)
      kls_unity_apart(${target} ${f} "${taken}" apart later)
      if(NOT size LESS KLS_UNITY_BATCH)
        set(later TRUE)
      endif()
      if(later)
        list(APPEND rest ${f})
      else()
        list(APPEND batch ${f})
        list(APPEND taken ${apart})
      endif()
    endforeach()
    set(units ${rest})
    list(LENGTH units count)
    # A single file left over joins this batch rather than being compiled
    # alone, unless it must stay apart from one of its files.
    if(count EQUAL 1 AND batch_min EQUAL 2)
      kls_unity_apart(${target} ${units} "${taken}" apart later)
      if(NOT later)
        list(APPEND batch ${units})
        set(units)
        set(count 0)
      endif()
    endif()
    set(text "// Generated: one batch of ${target}'s files, compiled as one.\n")
    foreach(f ${batch})
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
      string(APPEND text "#include \"${rel}\"\n")
    endforeach()
    if(mocs AND count LESS batch_min)
      string(APPEND text "#include \"${mocs_rel}\"\n")
    endif()
    set(batch_file ${binary_dir}/${target}_unity/${target}_unity_${index}.cpp)
    file(CONFIGURE OUTPUT ${batch_file} CONTENT "${text}" @ONLY)
    set_source_files_properties(${batch} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    set_source_files_properties(${batch_file} TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOGEN ON)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # Inside a batch every file counts as included, and GCC would take a
      # test fixture of an anonymous namespace under a TEST_F for a header's.
      set_source_files_properties(${batch_file} TARGET_DIRECTORY ${target} PROPERTIES
        COMPILE_OPTIONS -Wno-subobject-linkage)
    endif()
    list(APPEND batch_files ${batch_file})
    math(EXPR index "${index} + 1")
  endwhile()
  if(batch_files)
    target_sources(${target} PRIVATE ${batch_files})
  endif()
endfunction()
