# hwbridge_program(<name> <sources>...)
#
# Makes <name> for the board, linked with hwbridge::hwbridge, and, where the
# virtual board is there, <name>_sim from the same sources, linked with
# hwbridge::sim, to run on this machine. The build tree and the installed
# package both define it.
function(hwbridge_program name)
  if(NOT ARGN)
    message(FATAL_ERROR "hwbridge_program(${name}): no sources")
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE hwbridge::hwbridge)
  if(TARGET hwbridge::sim)
    add_executable(${name}_sim ${ARGN})
    target_link_libraries(${name}_sim PRIVATE hwbridge::sim)
  endif()
endfunction()
