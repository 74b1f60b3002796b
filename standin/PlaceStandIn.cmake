# Copies a built stand-in file into a folder beside a program, unless the
# folder already holds a file of that name that is not one of our builds: a
# real crypto library put there by hand is never overwritten.
# Arguments: SOURCE (the built file), DESTINATION (the folder), MARKER (a text
# that every build of the stand-in holds and the real library does not).
get_filename_component(name ${SOURCE} NAME)
set(target ${DESTINATION}/${name})
file(MAKE_DIRECTORY ${DESTINATION})
if(EXISTS ${target})
  file(STRINGS ${target} marks LIMIT_COUNT 1 REGEX "${MARKER}")
  if(NOT marks)
    message(WARNING "${target} is not the stand-in built here; it is left as it is")
    return()
  endif()
endif()
file(COPY_FILE ${SOURCE} ${target} ONLY_IF_DIFFERENT)
