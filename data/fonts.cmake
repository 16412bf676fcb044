# sysdef.mac and the two font files of the graphical programs.
#
# sysdef.mac is kept here in UTF-8 (sysdef.mac.in) and converted to Shift-JIS
# at build time, since every file the programs read is Shift-JIS.
# komafnt.ft2, sujifnt.ft1 and the pictures title.wb and kmfont.wb are drawn
# by our own generator from the public-domain 16-dot kanji font.

find_package(Freetype REQUIRED)
find_program(MOX_ICONV iconv REQUIRED)
find_file(MOX_KANJI16_FONT NAMES shnmk16.pcf.gz shnmk16.pcf
  PATHS /usr/share/fonts/X11/misc NO_DEFAULT_PATH REQUIRED)

add_custom_command(
  OUTPUT ${MOX_BIN_DIR}/sysdef.mac
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MOX_BIN_DIR}
  COMMAND ${MOX_ICONV} -f UTF-8 -t CP932 -o ${MOX_BIN_DIR}/sysdef.mac
          ${CMAKE_CURRENT_SOURCE_DIR}/sysdef.mac.in
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/sysdef.mac.in
  COMMENT "Converting sysdef.mac to Shift-JIS")

# The generator is a build tool: it stays out of the program directory.
add_executable(make_fonts ${CMAKE_CURRENT_SOURCE_DIR}/make_fonts.cpp)
target_include_directories(make_fonts PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(make_fonts PRIVATE Freetype::Freetype)
set_target_properties(make_fonts PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

add_custom_command(
  OUTPUT ${MOX_BIN_DIR}/komafnt.ft2 ${MOX_BIN_DIR}/sujifnt.ft1 ${MOX_BIN_DIR}/title.wb
         ${MOX_BIN_DIR}/kmfont.wb
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MOX_BIN_DIR}
  COMMAND make_fonts ${MOX_BIN_DIR} ${MOX_KANJI16_FONT}
  DEPENDS make_fonts
  COMMENT "Drawing komafnt.ft2, sujifnt.ft1, title.wb and kmfont.wb")

add_custom_target(mox_screen_data ALL
  DEPENDS ${MOX_BIN_DIR}/sysdef.mac ${MOX_BIN_DIR}/komafnt.ft2 ${MOX_BIN_DIR}/sujifnt.ft1
          ${MOX_BIN_DIR}/title.wb ${MOX_BIN_DIR}/kmfont.wb)
