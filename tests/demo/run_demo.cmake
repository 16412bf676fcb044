# Runs the demonstration once, checks that the spent script ended it
# (status 125) with a screenshot written, and compares the shot with the
# reference image of its mode.
file(REMOVE ${SHOT})
execute_process(COMMAND ${PROGRAM} ${MODE} RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 125)
  message(FATAL_ERROR "screen_demo ${MODE} ended with ${status}: ${err}")
endif()
if(NOT EXISTS ${SHOT})
  message(FATAL_ERROR "no screenshot ${SHOT}")
endif()
execute_process(COMMAND ${COMPARE} ${REFERENCE} ${SHOT} RESULT_VARIABLE same ERROR_VARIABLE diff)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "${SHOT} is not the reference ${REFERENCE}: ${diff}")
endif()
