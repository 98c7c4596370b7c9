# Helpers for the packaging checks, which run as cmake -P scripts.

function(fail message)
  message(FATAL_ERROR "${message}")
endfunction()

# find_tool(VAR PROGRAM DEBIAN_PACKAGE)
function(find_tool var program package)
  find_program(${var}_path ${program})
  if(NOT ${var}_path)
    fail("${program} is missing: install the Debian package ${package} (scripts/setup lists it)")
  endif()
  set(${var} ${${var}_path} PARENT_SCOPE)
endfunction()

# Runs a command and fails with its output unless it exits with 0.
function(run_checked)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    fail("${command}\nexited with ${status}:\n${out}")
  endif()
endfunction()

# run_captured(VAR command...): like run_checked, keeping the standard output
# without its trailing newline.
function(run_captured var)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    fail("${command}\nexited with ${status}:\n${out}${err}")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()
