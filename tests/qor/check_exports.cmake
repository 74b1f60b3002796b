# Checks that the library exports exactly its interface and nothing else.
# Arguments: LIBRARY (the built file), NM (for ELF) or OBJDUMP (for PE).
set(expected
  QorHKEY_CURRENT_USER QorHKEY_LOCAL_MACHINE QorHKEY_USERS
  QorRegCloseKey QorRegCreateKeyEx QorRegDeleteKey QorRegEnumKey QorRegEnumValue
  QorRegGetRegFile QorRegOpenKeyEx QorRegQueryValueEx QorRegSetValueEx QorVersion)

if(OBJDUMP)
  execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([^\n]+\n)*)" table "${dump}")
  string(REGEX MATCHALL "\\] [A-Za-z_][A-Za-z0-9_@]*" entries "${CMAKE_MATCH_1}")
  list(TRANSFORM entries REPLACE "\\] " "")
else()
  execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" lines "${dump}")
  set(entries)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" name "${line}")
    list(APPEND entries ${name})
  endforeach()
endif()
if(failed)
  message(FATAL_ERROR "cannot list the exports of ${LIBRARY}")
endif()

list(SORT entries)
list(SORT expected)
if(NOT entries STREQUAL expected)
  message(FATAL_ERROR "exports of ${LIBRARY}:\n  ${entries}\nexpected:\n  ${expected}")
endif()
message(STATUS "exports: ${entries}")
