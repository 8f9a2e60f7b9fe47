# Joins the text files INPUTS (parted by "|") into OUTPUT, a blank line
# between two, with every line ended by CR LF, as Windows' own text files
# are.
#
#   cmake -DOUTPUT=out.txt "-DINPUTS=a.txt|b.txt" -P CrLfText.cmake
string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(text "")
foreach(input IN LISTS INPUTS)
  file(READ ${input} part)
  string(REPLACE "\r\n" "\n" part "${part}")
  if(text AND NOT text MATCHES "\n$")
    string(APPEND text "\n")
  endif()
  if(text)
    string(APPEND text "\n")  # a blank line between two files
  endif()
  string(APPEND text "${part}")
endforeach()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
