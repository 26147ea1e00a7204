# ctest driver for the PowerShell syntax check. Variables: NODE, CHECKER, MODULES, and
# either DUMPER and OUT (dump every built script to OUT and check it) or REJECT (a file of
# known-bad scripts that the checker must reject one and all).
if(NOT NODE)
  message(FATAL_ERROR "node was not found when the build was configured; install nodejs "
                      "and npm, then run tests/scripts/install_ps_parser.sh")
endif()
if(NOT EXISTS "${MODULES}/tree-sitter-powershell")
  message(FATAL_ERROR "The PowerShell parser is not installed in ${MODULES}; "
                      "run tests/scripts/install_ps_parser.sh")
endif()
if(REJECT)
  execute_process(COMMAND "${NODE}" "${CHECKER}" --expect-reject "${REJECT}"
                  RESULT_VARIABLE check_rc)
  if(NOT check_rc EQUAL 0)
    message(FATAL_ERROR "The checker let a known-bad script through (${check_rc})")
  endif()
  return()
endif()
execute_process(COMMAND "${DUMPER}" "${OUT}" RESULT_VARIABLE dump_rc)
if(NOT dump_rc EQUAL 0)
  message(FATAL_ERROR "ps_script_dump failed: ${dump_rc}")
endif()
execute_process(COMMAND "${NODE}" "${CHECKER}" "${OUT}" RESULT_VARIABLE check_rc)
if(NOT check_rc EQUAL 0)
  message(FATAL_ERROR "PowerShell syntax check failed (${check_rc}); scripts in ${OUT}")
endif()
