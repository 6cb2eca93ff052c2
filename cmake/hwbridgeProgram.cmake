# SPDX-License-Identifier: MIT
# hwbridge_program(<name> [SKETCH] <sources>...)
#
# Makes <name> for the board, linked with hwbridge::hwbridge, and, where the
# virtual board is there, <name>_sim from the same sources, linked with
# hwbridge::sim, to run on this machine. SKETCH: the sources define setup()
# and loop() instead of main, and both programs get the sketch runner
# (hwbridge::sketch) and <Arduino.h>, <Wire.h>, <SPI.h>. A sketch's .ino
# files become one C++ source as the Arduino tools make it (the first named
# is the main one): <Arduino.h> first and declarations of the sketch's own
# functions (hwbridge_sketch_source.py, which needs Python 3); its .cpp files
# are compiled as they are, and its folder is on the include path, for the
# libraries it carries. The build tree and the installed package both
# define it.
function(hwbridge_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "SKETCH" "" "")
  set(sources ${arg_UNPARSED_ARGUMENTS})
  if(NOT sources)
    message(FATAL_ERROR "hwbridge_program(${name}): no sources")
  endif()
  set(runner)
  set(folder)
  if(arg_SKETCH)
    set(runner hwbridge::sketch)
    set(ino ${sources})
    list(FILTER ino INCLUDE REGEX "\\.ino$")
    list(FILTER sources EXCLUDE REGEX "\\.ino$")
    if(ino)
      find_package(Python3 REQUIRED COMPONENTS Interpreter)
      list(TRANSFORM ino PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
      list(GET ino 0 main_ino)
      cmake_path(GET main_ino PARENT_PATH folder)
      cmake_path(GET main_ino FILENAME main_name)
      set(generated ${CMAKE_CURRENT_BINARY_DIR}/${name}_sketch/${main_name}.cpp)
      add_custom_command(OUTPUT ${generated}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/${name}_sketch
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/hwbridge_sketch_source.py ${generated} ${ino}
        DEPENDS ${ino} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/hwbridge_sketch_source.py
        COMMENT "Making the sketch ${main_name} a C++ source" VERBATIM)
      list(APPEND sources ${generated})
    endif()
  endif()
  set(variants ${name} hwbridge::hwbridge)
  if(TARGET hwbridge::sim)
    list(APPEND variants ${name}_sim hwbridge::sim)
  endif()
  while(variants)
    list(POP_FRONT variants program library)
    add_executable(${program} ${sources})
    target_link_libraries(${program} PRIVATE ${library} ${runner})
    if(folder)
      target_include_directories(${program} PRIVATE ${folder})
    endif()
  endwhile()
endfunction()
