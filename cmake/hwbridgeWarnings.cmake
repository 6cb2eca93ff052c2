# SPDX-License-Identifier: MIT
# hwbridge_warnings(<dir>): -Wall -Wextra, and no format string from data,
# on every target defined in <dir> and below, and warnings as errors with HWBRIDGE_WERROR. Per target, so
# nothing reaches a parent project or the GoogleTest sources.
function(hwbridge_warnings dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      target_compile_options(${target} PRIVATE -Wall -Wextra -Wformat=2 -Wformat-nonliteral)
      set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR ${HWBRIDGE_WERROR})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${subdir}" ours)
    if(ours)
      hwbridge_warnings(${subdir})
    endif()
  endforeach()
endfunction()
