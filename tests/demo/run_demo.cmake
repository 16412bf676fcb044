# Runs the demonstration once in its working directory and checks
#  - that the spent script ended it (status 125) with every shot written;
#  - that the board, recorded before any window opened, shows the same
#    pixels as the reference image of its mode;
#  - that the text plane recorded while the yes/no box waited shows the
#    menu bar, the dialog's title, the edited field and the question.
set(board screen_demo_board.png)
set(shots ${board} screen_demo_field.png screen_demo_confirm.png ${SHOT})
file(REMOVE ${shots} screen_demo_confirm.txt)
execute_process(COMMAND ${PROGRAM} ${MODE} RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 125)
  message(FATAL_ERROR "screen_demo ${MODE} ended with ${status}: ${err}")
endif()
foreach(f ${shots} screen_demo_confirm.txt)
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "no ${f}")
  endif()
endforeach()
execute_process(COMMAND ${COMPARE} ${REFERENCE} ${board} RESULT_VARIABLE same ERROR_VARIABLE diff)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "${board} is not the reference ${REFERENCE}: ${diff}")
endif()
file(READ screen_demo_confirm.txt text)
foreach(want "棋譜の検索" "棋戦名：名人戦第一期" "この条件で検索しますか" "よろしいですか？" "実行" "検索")
  string(FIND "${text}" "${want}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the text plane lacks '${want}':\n${text}")
  endif()
endforeach()
