# cmake -DIN=file -DOUT=file -P dos_text.cmake: copies a UTF-8 text file with
# every line ended by CR LF (the DOS text form of the shipped data files).
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
