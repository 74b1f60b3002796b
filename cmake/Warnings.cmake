# Our compiler warnings, for the whole tree (Qor built on its own, which
# needs nothing outside its folder, sets the same ones itself).
# Included after GoogleTest built from its sources (the cross build), which
# keeps its own; third-party headers come in as SYSTEM through their imported
# targets and do not count. varnok_warnings(ON) also makes them errors.
macro(varnok_warnings as_errors)
  if(MSVC)
    add_compile_options(/W4)
  else()
    add_compile_options(-Wall -Wextra -Wshadow -Wconversion -Wsign-conversion)
  endif()
  if(${as_errors})
    set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
  endif()
endmacro()
