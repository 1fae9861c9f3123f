# Runs tools/gen_main_form_descriptions.py into a fresh folder and compares
# what it writes with the committed descriptions, byte for byte.
#
#   cmake -DPYTHON=... -DSOURCE_DIR=... -DWORK_DIR=... -P CheckGeneratedDescriptions.cmake
#
# Fails when PYTHON is empty: scripts/deps installs python3.

if(NOT PYTHON)
  message(FATAL_ERROR "python3 not found: the generated descriptions cannot be compared "
                      "(scripts/deps installs python3)")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(
  COMMAND "${PYTHON}" "${SOURCE_DIR}/tools/gen_main_form_descriptions.py"
          --assets "${SOURCE_DIR}/assets" --out "${WORK_DIR}"
  RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "gen_main_form_descriptions.py failed: ${_result}")
endif()

set(_differ "")
foreach(_name MainForm_serial.dfm MainForm_serial_asio.dfm)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/${_name}"
            "${SOURCE_DIR}/src/app/${_name}"
    RESULT_VARIABLE _same)
  if(NOT _same EQUAL 0)
    list(APPEND _differ "src/app/${_name}")
  endif()
endforeach()
if(_differ)
  message(FATAL_ERROR "The committed ${_differ} differ from what the generator writes "
                      "(${WORK_DIR}): change the tables in tools/gen_main_form_descriptions.py "
                      "and run it with --assets assets, never the files by hand")
endif()
message("both descriptions are the generator's output")
