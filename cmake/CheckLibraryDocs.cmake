# Holds docs/LIBRARIES.md to the library graph the build really has.
#   cmake -DGRAPH=<build/library-graph.txt> -DDOCS=<docs/LIBRARIES.md> -P CheckLibraryDocs.cmake
# Every product library (test and benchmark support, named kls_…, is left
# out) must have one table row "| `name` | folders | PUBLIC | PRIVATE | … |"
# naming the same links in backticks, and every row a library of the graph.
# Without this the document drifted from the build unnoticed.

cmake_minimum_required(VERSION 3.25)

file(STRINGS ${GRAPH} graph_lines ENCODING UTF-8 REGEX "^[A-Za-z0-9_]+ \\((engine|windows)\\):")
file(STRINGS ${DOCS} doc_lines ENCODING UTF-8 REGEX "^\\| `[A-Za-z0-9_]+` \\|")

# The names in backticks of one cell, sorted.
function(kls_doc_names cell out)
  string(REGEX MATCHALL "`[^`]+`" names "${cell}")
  list(TRANSFORM names REPLACE "`" "")
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

set(problems)
set(documented)
foreach(line ${doc_lines})
  # A semicolon in the prose would split the list below.
  string(REPLACE ";" "," line "${line}")
  string(REPLACE "|" ";" cells "${line}")
  list(LENGTH cells n)
  if(n LESS 6)
    list(APPEND problems "a row with fewer than five columns: ${line}")
    continue()
  endif()
  list(GET cells 1 name_cell)
  list(GET cells 3 public_cell)
  list(GET cells 4 private_cell)
  kls_doc_names("${name_cell}" name)
  kls_doc_names("${public_cell}" doc_public_${name})
  kls_doc_names("${private_cell}" doc_private_${name})
  list(APPEND documented ${name})
endforeach()

set(built)
foreach(line ${graph_lines})
  string(REGEX MATCH "^([A-Za-z0-9_]+) \\([a-z]+\\): ?([^|]*)\\|?(.*)$" _ "${line}")
  set(name ${CMAKE_MATCH_1})
  separate_arguments(public UNIX_COMMAND "${CMAKE_MATCH_2}")
  separate_arguments(private UNIX_COMMAND "${CMAKE_MATCH_3}")
  if(name MATCHES "^kls_")
    continue()
  endif()
  list(APPEND built ${name})
  list(SORT public)
  list(SORT private)
  if(NOT name IN_LIST documented)
    list(APPEND problems "`${name}` has no row")
    continue()
  endif()
  if(NOT "${public}" STREQUAL "${doc_public_${name}}")
    list(APPEND problems "`${name}` links PUBLIC [${public}], the row says [${doc_public_${name}}]")
  endif()
  if(NOT "${private}" STREQUAL "${doc_private_${name}}")
    list(APPEND problems "`${name}` links PRIVATE [${private}], the row says [${doc_private_${name}}]")
  endif()
endforeach()
foreach(name ${documented})
  if(NOT name IN_LIST built)
    list(APPEND problems "the row of `${name}` names no library of the build")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "docs/LIBRARIES.md differs from build/library-graph.txt:\n  ${text}")
endif()
