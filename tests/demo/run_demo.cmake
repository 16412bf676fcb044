# Runs the demonstration once and checks that the spent script ended it
# (status 125) with a screenshot written.
file(REMOVE ${SHOT})
execute_process(COMMAND ${PROGRAM} ${MODE} RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 125)
  message(FATAL_ERROR "screen_demo ${MODE} ended with ${status}: ${err}")
endif()
if(NOT EXISTS ${SHOT})
  message(FATAL_ERROR "no screenshot ${SHOT}")
endif()
file(SIZE ${SHOT} size)
if(size LESS 1000)
  message(FATAL_ERROR "screenshot ${SHOT} is only ${size} bytes")
endif()
