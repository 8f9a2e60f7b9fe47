# Joins text files into OUTPUT, a blank line between two, with every line
# ended by CR LF, as Windows' own text files are. INPUTS are parted by "|";
# from the first, only its libjpeg-turbo notice is taken when FIRST_SECTION
# is set: from the line that frames "1. libjpeg-turbo" to the frame of the
# next notice (resources/Notices.txt also holds the Qt window's notices).
#
#   cmake -DOUTPUT=out.txt "-DINPUTS=a.txt|b.txt" [-DFIRST_SECTION=ON] -P CrLfText.cmake
string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(text "")
set(first ON)
foreach(input IN LISTS INPUTS)
  file(READ ${input} part)
  string(REPLACE "\r\n" "\n" part "${part}")
  if(first AND FIRST_SECTION)
    set(frame "========================================\n")
    string(FIND "${part}" "${frame}1. libjpeg-turbo\n" start)
    if(start LESS 0)
      message(FATAL_ERROR "${input}: no libjpeg-turbo notice")
    endif()
    string(SUBSTRING "${part}" ${start} -1 part)
    string(LENGTH "${frame}1. libjpeg-turbo\n${frame}" skip)
    string(SUBSTRING "${part}" ${skip} -1 rest)
    string(FIND "${rest}" "\n${frame}" end)
    if(end GREATER_EQUAL 0)
      math(EXPR end "${end} + ${skip} + 1")
      string(SUBSTRING "${part}" 0 ${end} part)
    endif()
  endif()
  set(first OFF)
  string(REGEX REPLACE "\n+$" "\n" part "${part}")
  if(text)
    string(APPEND text "\n")
  endif()
  string(APPEND text "${part}")
endforeach()
string(REGEX REPLACE "\n+$" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
