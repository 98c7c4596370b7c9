# quarvel_add_test(NAME SOURCES src... LIBRARIES lib... [UI])
#
# One GoogleTest executable per module, its tests registered with CTest one by
# one. Every test has a timeout, so that a forgotten message box fails the run
# instead of hanging it. UI tests run on the offscreen platform.
function(quarvel_add_test name)
  cmake_parse_arguments(ARG "UI" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest)
  # Helpers the tests share (tests/support/).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(ARG_UI)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/ui_test_main.cpp)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  # The sanitizers make the fits several times slower.
  set(timeout 120)
  if(QUARVEL_SANITIZE)
    set(timeout 600)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
