# Installs Qor into a fresh prefix and builds a C program against it the two
# usual ways, through pkg-config and through find_package(Qor); each program
# must run with the installed library.
# Arguments: BUILD_DIR, WORK_DIR, SOURCE_DIR (this folder), GENERATOR,
# C_COMPILER, PKG_CONFIG (empty when there is none), LIBDIR, VERSION and
# FLAGS (further compile and link flags, such as the sanitizers).
function(run)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "WORKING_DIRECTORY;OUTPUT" "COMMAND")
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${WORK_DIR})
  endif()
  execute_process(COMMAND ${arg_COMMAND} WORKING_DIRECTORY ${arg_WORKING_DIRECTORY}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE failed
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    list(JOIN arg_COMMAND " " shown)
    message(FATAL_ERROR "${shown}\nfailed (${failed}):\n${out}\n${err}")
  endif()
  if(arg_OUTPUT)
    set(${arg_OUTPUT} "${out}" PARENT_SCOPE)
  endif()
endfunction()

separate_arguments(flags UNIX_COMMAND "${FLAGS}")
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/pc-run ${WORK_DIR}/cmake-run)
run(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component qor --prefix ${prefix})
set(library_path LD_LIBRARY_PATH=${prefix}/${LIBDIR})

if(PKG_CONFIG)
  set(pc_env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig)
  run(COMMAND ${pc_env} ${PKG_CONFIG} --modversion qor OUTPUT version)
  if(NOT version STREQUAL VERSION)
    message(FATAL_ERROR "pkg-config gives version ${version}, the header ${VERSION}")
  endif()
  run(COMMAND ${pc_env} ${PKG_CONFIG} --cflags --libs qor OUTPUT pc_flags)
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  run(COMMAND ${C_COMPILER} -std=c99 -pedantic -Wall -Wextra -Werror ${flags} -I${SOURCE_DIR}
              ${SOURCE_DIR}/consumer/main.c ${SOURCE_DIR}/c_example.c ${pc_flags}
              -o ${WORK_DIR}/pc-consumer)
  run(COMMAND ${CMAKE_COMMAND} -E env ${library_path} ${WORK_DIR}/pc-consumer
      WORKING_DIRECTORY ${WORK_DIR}/pc-run)
else()
  message(WARNING "no pkg-config: only the CMake package is checked")
endif()

list(JOIN flags " " flag_text)
run(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/cmake-build -G ${GENERATOR}
            -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER}
            "-DCMAKE_C_FLAGS=${flag_text}" "-DCMAKE_EXE_LINKER_FLAGS=${flag_text}")
run(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run(COMMAND ${WORK_DIR}/cmake-build/qor_consumer WORKING_DIRECTORY ${WORK_DIR}/cmake-run)
