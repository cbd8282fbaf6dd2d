# Checks that PROGRAM exports every symbol the desktop module MODULE leaves for
# the loading program to provide (the window layer's functions). A program that
# misses one cannot load the module and runs on the console on every desktop.
#   cmake -DNM=nm -DMODULE=libmaintenance_ui_qt.so -DPROGRAM=tariffupdate -P module_symbols.cmake
cmake_minimum_required(VERSION 3.25)

function(dynamic_symbols file filter result)
  execute_process(COMMAND ${NM} -D ${filter} ${file}
                  OUTPUT_VARIABLE listing ERROR_VARIABLE problem RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} cannot read ${file}: ${problem}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(${result} "${lines}" PARENT_SCOPE)
endfunction()

# Needed from the program: the module's undefined symbols of our own namespaces
# ui and rtl (functions, vtables, type information). Everything else comes from
# shared libraries: Qt, the C and C++ libraries, the sanitizers' runtime.
dynamic_symbols(${MODULE} --undefined-only module_lines)
set(needed "")
foreach(line IN LISTS module_lines)
  if(line MATCHES "^ *U (_Z(T[VIS])?NV?K?(2ui|3rtl)[^ @]+)$")
    list(APPEND needed ${CMAKE_MATCH_1})
  endif()
endforeach()
if(needed STREQUAL "")
  message(FATAL_ERROR "${MODULE} takes nothing from the program: the check itself is broken")
endif()

dynamic_symbols(${PROGRAM} --defined-only program_lines)
set(exported "")
foreach(line IN LISTS program_lines)
  if(line MATCHES " ([^ @]+)$")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()

set(missing "")
foreach(symbol IN LISTS needed)
  if(NOT symbol IN_LIST exported)
    list(APPEND missing ${symbol})
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing_text)
  message(FATAL_ERROR "${PROGRAM} does not export what the desktop module needs "
                      "(link it with ENABLE_EXPORTS):\n  ${missing_text}")
endif()
list(LENGTH needed count)
message(STATUS "${PROGRAM} exports all ${count} symbols the desktop module takes from it")
