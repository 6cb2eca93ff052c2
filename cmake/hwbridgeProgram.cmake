# SPDX-License-Identifier: MIT
# hwbridge_program(<name> [SKETCH] <sources>...)
#
# Makes <name> for the board, linked with hwbridge::hwbridge, and, where the
# virtual board is there, <name>_sim from the same sources, linked with
# hwbridge::sim, to run on this machine. SKETCH: the sources define setup()
# and loop() instead of main, and both programs get the sketch runner
# (hwbridge::sketch). The build tree and the installed package both define
# it.
function(hwbridge_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "SKETCH" "" "")
  set(sources ${arg_UNPARSED_ARGUMENTS})
  if(NOT sources)
    message(FATAL_ERROR "hwbridge_program(${name}): no sources")
  endif()
  set(runner)
  if(arg_SKETCH)
    set(runner hwbridge::sketch)
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE hwbridge::hwbridge ${runner})
  if(TARGET hwbridge::sim)
    add_executable(${name}_sim ${sources})
    target_link_libraries(${name}_sim PRIVATE hwbridge::sim ${runner})
  endif()
endfunction()
