# SPDX-License-Identifier: MIT
# How the test folders (tests/, sim/tests/, tools/timing/tests/) declare
# their GoogleTest programs and the child programs those start.

# hwbridge_test(<name> <sources>... [BOTH_PATHS] [PROPERTIES <ctest properties>...]):
# one GoogleTest program linked with the virtual board. BOTH_PATHS runs each
# of its tests a second time on the kernel path, named with the suffix
# ".kernel": HWBRIDGE_BACKEND=kernel, in the test and every child it starts.
function(hwbridge_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "BOTH_PATHS" "" "PROPERTIES")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE hwbridge_sim hwsim_testing hwbridge_test_support GTest::gtest_main GTest::gmock)
  if(arg_PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${arg_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
  if(arg_BOTH_PATHS)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_SUFFIX .kernel
                         PROPERTIES ${arg_PROPERTIES} ENVIRONMENT HWBRIDGE_BACKEND=kernel)
  endif()
endfunction()

# hwbridge_child(<what>_child [<libraries>...]): a program that tests start
# as a child process, from tests/children/<what>_child.cpp, linked with the
# virtual board.
function(hwbridge_child name)
  add_executable(${name} ${PROJECT_SOURCE_DIR}/tests/children/${name}.cpp)
  target_link_libraries(${name} PRIVATE hwbridge_sim hwsim_testing ${ARGN})
endfunction()

# hwbridge_test_runs(<test> <DEFINE> <program> [<DEFINE> <program>]...): the
# test starts each program as a child process and finds it through DEFINE;
# building the test builds the programs too.
function(hwbridge_test_runs test)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs define program)
    target_compile_definitions(${test} PRIVATE ${define}="$<TARGET_FILE:${program}>")
    add_dependencies(${test} ${program})
  endwhile()
endfunction()
