# Fails when the program's shared libraries include SDL.
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE libs RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed (${rc})")
endif()
if(libs MATCHES "[Ss][Dd][Ll]")
  message(FATAL_ERROR "${PROGRAM} links SDL:\n${libs}")
endif()
message(STATUS "${PROGRAM}: no SDL")
