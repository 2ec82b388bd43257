# qrl_add_tests(<folder> LIBS <libs...> [PROGRAM <target> DEFINE <macro>])
# One GoogleTest executable per <folder>/tests/*_test.cpp, linked with the given
# libraries. With PROGRAM, each test also gets the program's path as <macro>
# and is built after it, so end-to-end tests can run the real program.
# Every test program links testing/guard/exit_guard.cpp: a test that ends
# the process fails. Tests are labelled for ctest -L: e2e when the test runs the program, unit
# otherwise; the fuzz replays are labelled fuzz.
function(qrl_add_tests folder)
  cmake_parse_arguments(QT "" "PROGRAM;DEFINE" "LIBS" ${ARGN})
  if(NOT QRL_TESTS)
    return()
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${folder}/tests/*_test.cpp)
  foreach(src ${test_sources})
    get_filename_component(name ${src} NAME_WE)
    get_filename_component(owner ${folder} NAME)
    set(target ${owner}_${name})
    add_executable(${target} ${src} ${PROJECT_SOURCE_DIR}/testing/guard/exit_guard.cpp)
    target_link_libraries(${target} PRIVATE ${QT_LIBS} GTest::gtest GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE QRL_BINARY_DIR="${CMAKE_BINARY_DIR}")
    set_target_properties(${target} PROPERTIES QRL_TEST ON)
    qrl_warnings(${target})
    # e2e: the test runs the program (its source names the program's macro).
    set(label unit)
    if(QT_PROGRAM)
      file(READ ${src} content)
      string(FIND "${content}" "${QT_DEFINE}" at)
      if(at GREATER -1)
        set(label e2e)
      endif()
    endif()
    if(QT_PROGRAM)
      target_compile_definitions(${target} PRIVATE ${QT_DEFINE}="$<TARGET_FILE:${QT_PROGRAM}>")
      add_dependencies(${target} ${QT_PROGRAM})
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS ${label})
  endforeach()
endfunction()
