# cmake -DPROGRAM=... -DEXPECT=absent|present -P check_window_libraries.cmake
#
# Reads with ldd every shared library PROGRAM loads, directly or through
# another library, and checks that Qt's Gui and Widgets libraries are among
# them (present) or not (absent).

cmake_minimum_required(VERSION 3.25)

find_program(ldd ldd REQUIRED)
execute_process(COMMAND ${ldd} ${PROGRAM}
                RESULT_VARIABLE status OUTPUT_VARIABLE libraries ERROR_VARIABLE problem)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} exited with ${status}:\n${libraries}${problem}")
endif()

string(REGEX MATCHALL "libQt6(Gui|Widgets)[^ \t\n]*" windows "${libraries}")
string(REGEX MATCHALL "\n" lines "\n${libraries}")
list(LENGTH lines count)
if(EXPECT STREQUAL "absent" AND windows)
  message(FATAL_ERROR "${PROGRAM} loads ${windows}:\n${libraries}")
elseif(EXPECT STREQUAL "present" AND NOT windows)
  message(FATAL_ERROR "${PROGRAM} loads no Qt Gui or Widgets library:\n${libraries}")
elseif(NOT EXPECT MATCHES "^(absent|present)$")
  message(FATAL_ERROR "EXPECT must be absent or present, not '${EXPECT}'")
endif()
message(STATUS "${PROGRAM}: ${count} shared libraries, Qt Gui and Widgets ${EXPECT}")
