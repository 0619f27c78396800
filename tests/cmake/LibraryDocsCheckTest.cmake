# One case of the library document's check: writes a small graph and a
# document that matches it, breaks the document the way the case says, runs
# cmake/CheckLibraryDocs.cmake and compares the outcome.
#
#   cmake -DCASE=<name> -DCHECKER=<CheckLibraryDocs.cmake> -DSCRATCH=<folder> -P LibraryDocsCheckTest.cmake

set(root ${SCRATCH}/docs-${CASE})
file(REMOVE_RECURSE ${root})
file(WRITE ${root}/graph.txt
  "Libraries, lowest first. name (kind): what its users get too | what only it links\n"
  "base (engine): \n"
  "low_core (engine): base Qt6::Core\n"
  "win (windows): low_core Qt6::Widgets | base\n"
  "kls_test_support (windows): win Qt6::Test\n")
set(base_row "| `base` | base (one header) | — | — | header-only; no Qt |")
set(low_row "| `low_core` | low | `Qt6::Core` `base` | — | the engine; sorted as written |")
set(win_row "| `win` | win | `low_core` `Qt6::Widgets` | `base` | the windows |")
set(extra "")

if(CASE STREQUAL "clean")
  set(expect "")
elseif(CASE STREQUAL "missing_row")
  set(low_row "")
  set(expect "`low_core` has no row")
elseif(CASE STREQUAL "row_of_no_library")
  set(extra "| `gone` | gone | — | — | removed long ago |")
  set(expect "the row of `gone` names no library of the build")
elseif(CASE STREQUAL "public_link_missing")
  set(win_row "| `win` | win | `Qt6::Widgets` | `base` | the windows |")
  set(expect "`win` links PUBLIC [Qt6::Widgets;low_core], the row says [Qt6::Widgets]")
elseif(CASE STREQUAL "private_link_on_the_public_side")
  set(win_row "| `win` | win | `low_core` `Qt6::Widgets` `base` | — | the windows |")
  set(expect "`win` links PRIVATE [base], the row says []")
elseif(CASE STREQUAL "short_row")
  set(win_row "| `win` | win | `low_core` `Qt6::Widgets` |")
  set(expect "a row with fewer than five columns")
else()
  message(FATAL_ERROR "unknown case ${CASE}")
endif()

file(WRITE ${root}/LIBRARIES.md "# Libraries\n\n| library | folders | PUBLIC | PRIVATE | what |\n|---|---|---|---|---|\n"
  "${base_row}\n${low_row}\n${win_row}\n${extra}\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DGRAPH=${root}/graph.txt -DDOCS=${root}/LIBRARIES.md -P ${CHECKER}
  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(expect STREQUAL "")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the matching document was refused:\n${err}")
  endif()
else()
  if(rc EQUAL 0)
    message(FATAL_ERROR "the check passed; expected: ${expect}")
  endif()
  string(FIND "${err}" "${expect}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected \"${expect}\" in:\n${err}")
  endif()
endif()
