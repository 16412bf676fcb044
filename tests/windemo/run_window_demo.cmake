# Runs the demonstration once in its working directory and checks that the
# spent script ended it (status 125), that the shots were written, and that
# the text plane recorded while the yes/no box waited shows the edited field
# and the question.
file(REMOVE window_demo_field.png window_demo_confirm.png window_demo_confirm.txt ${SHOT})
execute_process(COMMAND ${PROGRAM} ${MODE} RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 125)
  message(FATAL_ERROR "window_demo ${MODE} ended with ${status}: ${err}")
endif()
foreach(f window_demo_field.png window_demo_confirm.png ${SHOT})
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "no screenshot ${f}")
  endif()
endforeach()
file(READ window_demo_confirm.txt text)
foreach(want "棋譜の検索" "棋戦名：名人戦第一期" "この条件で検索しますか" "よろしいですか？" "実行" "検索")
  string(FIND "${text}" "${want}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the text plane lacks '${want}':\n${text}")
  endif()
endforeach()
