# The stand-in's copy step: it places the library into an empty folder,
# replaces an older build of its own, and leaves any other file of that name
# (a real library) untouched.
# Arguments: SOURCE (the built stand-in), SCRIPT (PlaceStandIn.cmake), MARKER,
# WORK_DIR.
get_filename_component(name ${SOURCE} NAME)
file(REMOVE_RECURSE ${WORK_DIR})

function(place folder)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${SOURCE} -DDESTINATION=${WORK_DIR}/${folder}
                          -DMARKER=${MARKER} -P ${SCRIPT}
                  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "the copy step failed for ${folder}")
  endif()
endfunction()

function(expect_same folder expected what)
  file(SHA256 ${WORK_DIR}/${folder}/${name} actual_hash)
  file(SHA256 ${expected} expected_hash)
  if(NOT actual_hash STREQUAL expected_hash)
    message(FATAL_ERROR "${folder}: ${what}")
  endif()
endfunction()

place(empty)
expect_same(empty ${SOURCE} "the stand-in was not placed into an empty folder")

file(WRITE ${WORK_DIR}/older/${name} "an older ${MARKER} build\n")
place(older)
expect_same(older ${SOURCE} "an older stand-in was not replaced")

file(WRITE ${WORK_DIR}/real.bin "a real crypto library\n")
file(MAKE_DIRECTORY ${WORK_DIR}/real)
file(COPY_FILE ${WORK_DIR}/real.bin ${WORK_DIR}/real/${name})
place(real)
expect_same(real ${WORK_DIR}/real.bin "a real library was overwritten")
