# Runs the quorvel tool once and checks what it did; used by cli.cmake as `cmake -P`.
# TOOL: the executable. ARGS: its arguments joined by '|'. CODE: the expected exit status.
# Optional: STDOUT / STDERR: regular expressions the streams must match; STDOUT_FILE: a file
# standard output must equal; ONE_LINE: standard error must be exactly one line; WORK_DIR: a
# fresh directory to run in; EXPECT_FILES: files ('|'-joined) the run must leave in WORK_DIR;
# FILE_EQUALS: "written|expected", a file the run writes in WORK_DIR and what it must hold;
# STDIN: a file fed to standard input.

string(REPLACE "|" ";" args "${ARGS}")
if(WORK_DIR)
  file(REMOVE_RECURSE "${WORK_DIR}")
  file(MAKE_DIRECTORY "${WORK_DIR}")
else()
  set(WORK_DIR ".")
endif()

if(NOT STDIN)
  set(STDIN /dev/null)
endif()
execute_process(COMMAND "${TOOL}" ${args}
  WORKING_DIRECTORY "${WORK_DIR}" INPUT_FILE "${STDIN}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)

function(fail what)
  message(FATAL_ERROR "${what}\nexit status: ${code}\n--- stdout:\n${out}\n--- stderr:\n${err}")
endfunction()

if(NOT code STREQUAL "${CODE}")
  fail("expected exit status ${CODE}")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
  fail("standard output does not match: ${STDOUT}")
endif()
if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
  fail("standard error does not match: ${STDERR}")
endif()
if(ONE_LINE AND NOT err MATCHES "^[^\n]+\n$")
  fail("standard error is not one line")
endif()
if(STDOUT_FILE)
  file(READ "${STDOUT_FILE}" expected)
  if(NOT out STREQUAL expected)
    fail("standard output differs from ${STDOUT_FILE}")
  endif()
endif()
if(EXPECT_FILES)
  string(REPLACE "|" ";" files "${EXPECT_FILES}")
  foreach(f IN LISTS files)
    if(NOT EXISTS "${WORK_DIR}/${f}")
      fail("the run left no ${f} in ${WORK_DIR}")
    endif()
  endforeach()
endif()
if(FILE_EQUALS)
  string(REPLACE "|" ";" pair "${FILE_EQUALS}")
  list(GET pair 0 written)
  list(GET pair 1 expected_file)
  if(NOT EXISTS "${WORK_DIR}/${written}")
    fail("the run left no ${written} in ${WORK_DIR}")
  endif()
  file(READ "${WORK_DIR}/${written}" got)
  file(READ "${expected_file}" expected)
  if(NOT got STREQUAL expected)
    fail("${written} differs from ${expected_file}")
  endif()
endif()
