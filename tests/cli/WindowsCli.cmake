# mendora-cli.exe run whole under the emulator (Wine), as a user runs it:
#
#   cmake -DEMULATOR=... -DCLI=mendora-cli.exe -DSAMPLES=mendora-samples.exe
#         -DWORK=folder -P WindowsCli.cmake
#
# Checks the exact bytes of its standard output (UTF-8, CR LF), its exit
# statuses, the repairs and the run log (UTF-8 with BOM, CR LF, Windows
# paths), the texts in English and Japanese (the UI language, which Wine
# takes from LANG), names outside ASCII and paths longer than MAX_PATH, a
# file already recovered, a name never overwritten, --output, and the
# counter in the registry (key made with Wine's reg command; never created
# by Mendora).
cmake_minimum_required(VERSION 3.20)

# A failed check is reported, with what the last run of mendora-cli.exe
# printed, and the script goes on; any makes it fail.
function(fail what)
  set(printed "")
  if(EXISTS ${WORK}/stdout.bin)
    file(READ ${WORK}/stdout.bin printed)
  endif()
  message(SEND_ERROR "${what}\nThe last run printed:\n${printed}")
endfunction()

# CMake drops the CR of CR LF when it reads text: exact bytes are compared
# as hexadecimal.

# run(FOLDER LANGUAGE OUT STATUS ARG...): mendora-cli.exe in FOLDER, in an
# English (C.UTF-8) or Japanese (ja_JP.UTF-8) session. OUT is its standard
# output in hexadecimal.
function(run folder language out status)
  if(language STREQUAL "ja")
    set(locale LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8)
  else()
    set(locale LC_ALL=C.UTF-8 LANG=C.UTF-8)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${locale} ${EMULATOR} ${CLI} ${ARGN}
                  WORKING_DIRECTORY ${folder}
                  OUTPUT_FILE ${WORK}/stdout.bin ERROR_VARIABLE errors RESULT_VARIABLE result)
  file(READ ${WORK}/stdout.bin output HEX)
  set(${out} "${output}" PARENT_SCOPE)
  set(${status} "${result}" PARENT_SCOPE)
endfunction()


# reg(OUT STATUS ARG...): Wine's reg command.
function(reg out status)
  execute_process(COMMAND ${EMULATOR} reg ${ARGN}
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
  set(${out} "${output}" PARENT_SCOPE)
  set(${status} "${result}" PARENT_SCOPE)
endfunction()

# Text with "\n" line ends as mendora-cli.exe writes it to a pipe (CR LF),
# in hexadecimal.
function(crlf out text)
  string(REPLACE "\n" "\r\n" converted "${text}")
  string(HEX "${converted}" hex)
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# True (in OUT) when every line feed of the bytes HEX follows a CR.
function(all_crlf out hex)
  string(REGEX REPLACE "(..)" "\\1;" bytes "${hex}")
  string(REPLACE "0d;0a;" "" rest "${bytes}")
  string(FIND "${rest}" "0a;" at)
  if(at EQUAL -1)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(samples "${WORK}/samples")
execute_process(COMMAND ${EMULATOR} ${SAMPLES} ${samples} RESULT_VARIABLE made OUTPUT_QUIET)
if(NOT made EQUAL 0 OR NOT EXISTS "${samples}/damaged-level1.zef")
  message(FATAL_ERROR "mendora-samples.exe made no samples (${made})")
endif()
file(COPY_FILE "${samples}/damaged-level1.zef" "${WORK}/spare-level1.zef")

# --check: nothing written, exit 1, exact lines.
file(GLOB before RELATIVE "${samples}" "${samples}/*")
run("${samples}" en out status --check .)
crlf(expected [=[damaged-level1.zef
  : Damaged. A level-1 repair is needed.
damaged-level2.zem
  : Damaged. A level-2 repair is needed.
sound.zef
  : Sound. No repair is needed.

-- 
Sound files :    1.
Files that need a repair :    2.
Damaged or unreadable files :    0.
The check has been completed.
]=])
if(NOT status EQUAL 1)
  fail("--check exited ${status}, not 1")
endif()
if(NOT out STREQUAL expected)
  fail("--check printed something else")
endif()
file(GLOB after RELATIVE "${samples}" "${samples}/*")
if(NOT before STREQUAL after)
  fail("--check changed the folder: ${before} -> ${after}")
endif()

# The repair, as the README shows it.
run("${samples}" en out status sound.zef damaged-level1.zef damaged-level2.zem preview.jpg)
crlf(expected [=[sound.zef
  : Skipped. There is no need for the file to be recovered.
damaged-level1.zef
  : Recovered. [damaged-level1_recovered.zef]
damaged-level2.zem
  : Recovered. [damaged-level2_recovered.zem]
preview.jpg
  : Skipped. The file is not an ZEF/ZEM file.

-- 
Recovered files :    2.
Unrecoverable files :    0.
Uncorrupted files :    1.
The recovery process has been completed.
]=])
if(NOT status EQUAL 0)
  fail("the repair exited ${status}, not 0")
endif()
if(NOT out STREQUAL expected)
  fail("the repair printed something else")
endif()
foreach(output damaged-level1_recovered.zef damaged-level2_recovered.zem)
  if(NOT EXISTS "${samples}/${output}")
    fail("no ${output}")
  endif()
endforeach()
# The repaired copy checks sound.
run("${samples}" en out status --check damaged-level1_recovered.zef damaged-level2_recovered.zem)
if(NOT status EQUAL 0)
  fail("the repaired copies do not check sound")
endif()

# The run log: BOM, CR LF, Windows paths.
file(GLOB logs "${samples}/Mendora_*.log")
list(LENGTH logs logCount)
if(NOT logCount EQUAL 1)
  fail("${logCount} run logs, not 1")
else()
  file(READ "${logs}" log HEX)
  if(NOT log MATCHES "^efbbbf")
    fail("the run log has no byte-order mark")
  endif()
  all_crlf(crlfOnly "${log}")
  if(NOT crlfOnly)
    fail("the run log has lines not ending in CR LF")
  endif()
  file(READ "${logs}" logText)
  if(NOT logText MATCHES "\n[A-Z]:\\\\[^\n]*\\\\samples\\\\damaged-level1_recovered\\.zef\n")
    fail("the run log does not name the repair by its Windows path:\n${logText}")
  endif()
endif()

# A file already recovered is not repaired again; --again repairs it, and
# an existing name is never overwritten: the repair takes (1).
run("${samples}" en out status damaged-level1.zef)
crlf(expected "damaged-level1.zef\n  : Skipped. Already recovered as damaged-level1_recovered.zef.\n")
string(FIND "${out}" "${expected}" at)
if(NOT status EQUAL 0 OR at EQUAL -1 OR EXISTS "${samples}/damaged-level1_recovered(1).zef")
  fail("a second run did not find damaged-level1.zef already recovered")
endif()
run("${samples}" en out status --again damaged-level1.zef)
if(NOT status EQUAL 0 OR NOT EXISTS "${samples}/damaged-level1_recovered(1).zef")
  fail("a repair with --again did not go to damaged-level1_recovered(1).zef")
endif()

# Japanese, from the UI language.
run("${samples}" ja out status --check sound.zef)
crlf(expected [=[sound.zef
  : 正常: 修復の必要はありません。
]=])
string(FIND "${out}" "${expected}" at)
if(NOT status EQUAL 0 OR at EQUAL -1)
  fail("the Japanese check printed something else")
endif()

# Names outside ASCII, and a folder argument walked.
set(card "${WORK}/写真 カード")
file(MAKE_DIRECTORY "${card}/DCIM")
file(COPY_FILE "${WORK}/spare-level1.zef" "${card}/DCIM/画像 01.zef")
run("${WORK}" en out status "写真 カード")
if(NOT status EQUAL 0 OR NOT EXISTS "${card}/DCIM/画像 01_recovered.zef")
  fail("the folder with Japanese names was not repaired")
endif()
crlf(expected "画像 01.zef\n  : Recovered. [画像 01_recovered.zef]\n")
string(FIND "${out}" "${expected}" at)
if(at EQUAL -1)
  fail("the Japanese names were printed otherwise")
endif()
file(GLOB cardLogs "${card}/Mendora_*.log")
if(NOT cardLogs)
  fail("no run log in the folder given")
endif()

# A hidden folder (the hidden attribute, as Windows gives "System Volume
# Information" on a card) is not entered.
set(plainCard "${WORK}/card")
file(MAKE_DIRECTORY "${plainCard}/DCIM" "${plainCard}/System Volume Information")
file(COPY_FILE "${WORK}/spare-level1.zef" "${plainCard}/DCIM/a.zef")
file(COPY_FILE "${WORK}/spare-level1.zef" "${plainCard}/System Volume Information/hidden.zef")
string(REPLACE "/" "\\" hiddenFolder "Z:${plainCard}/System Volume Information")
execute_process(COMMAND ${EMULATOR} attrib +h "${hiddenFolder}" OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND ${EMULATOR} attrib "${hiddenFolder}" OUTPUT_VARIABLE attributes ERROR_QUIET)
run("${WORK}" en out status card)
if(NOT EXISTS "${plainCard}/DCIM/a_recovered.zef")
  fail("the card was not repaired")
endif()
if(NOT attributes MATCHES "^[ A-Z]*H")
  message(STATUS "the hidden attribute cannot be set here (Wine keeps it in extended attributes): not checked")
elseif(EXISTS "${plainCard}/System Volume Information/hidden_recovered.zef")
  fail("a folder with the hidden attribute was entered")
endif()

# --output: the copies and the run log in another folder, made when
# missing, the card's folders mirrored there; nothing written on the card.
set(readOnlyCard "${WORK}/read-only card")
file(MAKE_DIRECTORY "${readOnlyCard}/DCIM/100TWICK")
file(COPY_FILE "${WORK}/spare-level1.zef" "${readOnlyCard}/DCIM/100TWICK/b.zef")
run("${WORK}" en out status --output "rescued/card" "read-only card")
if(NOT status EQUAL 0 OR NOT EXISTS "${WORK}/rescued/card/DCIM/100TWICK/b_recovered.zef")
  fail("--output did not put the copy under the mirrored folders (${status})")
endif()
file(GLOB rescuedLogs "${WORK}/rescued/card/Mendora_*.log")
file(GLOB_RECURSE onTheCard RELATIVE "${readOnlyCard}" "${readOnlyCard}/*")
if(NOT rescuedLogs OR NOT onTheCard STREQUAL "DCIM/100TWICK/b.zef")
  fail("--output wrote beside the originals: ${onTheCard}")
endif()

# A path longer than MAX_PATH (260).
# (Wine itself cannot start a program in a working folder that long: the
# path is given relative to a short one.)
set(relative "")
foreach(i RANGE 1 6)
  string(APPEND relative "folder-with-a-long-name-to-pass-max-path-${i}/")
endforeach()
set(deep "${WORK}/${relative}")
string(REGEX REPLACE "/$" "" deep "${deep}")
file(MAKE_DIRECTORY "${deep}")
file(COPY_FILE "${WORK}/spare-level1.zef" "${deep}/long.zef")
string(LENGTH "${deep}/long_recovered.zef" deepLength)
if(deepLength LESS 300)
  fail("the long path is only ${deepLength} characters")
endif()
run("${WORK}" en out status "${relative}long.zef")
if(NOT status EQUAL 0 OR NOT EXISTS "${deep}/long_recovered.zef")
  fail("the repair at a ${deepLength}-character path failed (${status})")
endif()

# The counter in the registry: never the key, the value when absent,
# wrapping past 4294967295, another type left alone.
set(key "HKCU\\Software\\Tarnwick Corporation\\QLV\\StatisticsInformation")
set(value Mendora_FixedImageCount)
reg(ignored ignored delete "HKCU\\Software\\Tarnwick Corporation" /f)
function(repair_one name)
  file(COPY_FILE "${WORK}/spare-level1.zef" "${WORK}/${name}.zef")
  run("${WORK}" en out status "${name}.zef")
  if(NOT status EQUAL 0)
    fail("the repair of ${name}.zef exited ${status}")
  endif()
endfunction()
repair_one(counter-no-key)
reg(out status query "${key}")
if(status EQUAL 0)
  fail("the counter's key was created:\n${out}")
endif()
# counter_after(NAME TYPE_AND_DATA WHAT): repairs one file, then the value
# must read TYPE_AND_DATA (a regular expression), else WHAT failed.
function(counter_after name expected what)
  repair_one(${name})
  reg(out status query "${key}" /v ${value})
  if(NOT out MATCHES "${expected}[\r\n]")
    fail("${what}:\n${out}")
  endif()
endfunction()
reg(out status add "${key}" /f)
counter_after(counter-no-value "REG_DWORD[ \t]+0x1" "the absent value was not created holding 1")
reg(out status add "${key}" /v ${value} /t REG_DWORD /d 4294967295 /f)
counter_after(counter-wrap "REG_DWORD[ \t]+0x0" "4294967295 + 1 did not wrap to 0")
reg(out status add "${key}" /v ${value} /t REG_SZ /d 12 /f)
counter_after(counter-string "REG_SZ[ \t]+12" "a REG_SZ value was changed")
reg(ignored ignored delete "HKCU\\Software\\Tarnwick Corporation" /f)

# Usage errors: 2.
run("${WORK}" en out status --no-such-option)
if(NOT status EQUAL 2)
  fail("an unknown option exited ${status}, not 2")
endif()

# A path that begins with "/" is a path (the current drive's root), never a
# Windows-style option: the samples by their path from the root of Z:, and
# "/check" and "/json" as two folders that do not exist. Z: is the host's
# root, where either may well exist (a CI checkout under /check), and a run
# there would repair whatever lies under it: they are given from a drive of
# this test's own, an empty folder, as the deepest drive that holds the
# working folder is the current one.
run("${WORK}" en out status --check "${samples}/sound.zef")
crlf(expected "sound.zef\n  : Sound. No repair is needed.\n")
string(FIND "${out}" "${expected}" at)
if(NOT status EQUAL 0 OR NOT at EQUAL 0)
  fail("--check of a path from the drive's root exited ${status}")
endif()
set(prefix "$ENV{WINEPREFIX}")
if(prefix STREQUAL "")
  set(prefix "$ENV{HOME}/.wine")
endif()
set(drive "")
foreach(letter m n o p q r s t u v w x y)
  if(NOT EXISTS "${prefix}/dosdevices/${letter}:" AND NOT IS_SYMLINK "${prefix}/dosdevices/${letter}:")
    set(drive "${prefix}/dosdevices/${letter}:")
    break()
  endif()
endforeach()
if(drive STREQUAL "")
  fail("no free drive letter in ${prefix}/dosdevices for the \"/check /json\" run")
else()
  set(driveRoot "${WORK}/drive-root")
  file(REMOVE_RECURSE "${driveRoot}")
  file(MAKE_DIRECTORY "${driveRoot}/card")
  file(COPY "${samples}/sound.zef" DESTINATION "${driveRoot}/card")
  file(CREATE_LINK "${driveRoot}" "${drive}" SYMBOLIC)
  run("${driveRoot}/card" en out status /check /json)
  file(REMOVE "${drive}")
  crlf(expected "check\n  : The file or folder does not exist.\njson\n  : The file or folder does not exist.\n")
  string(FIND "${out}" "${expected}" at)
  if(NOT status EQUAL 1 OR NOT at EQUAL 0)
    fail("/check /json were not taken as two paths (${status})")
  endif()
  file(GLOB_RECURSE made LIST_DIRECTORIES true RELATIVE "${driveRoot}" "${driveRoot}/*")
  if(NOT made STREQUAL "card;card/sound.zef")
    fail("/check /json, which do not exist, made or changed something: ${made}")
  endif()
endif()

# The help: "/?" prints what --help prints; how to stop names the console's
# keys and its closing, never a POSIX signal, in both languages.
foreach(language en ja)
  run("${WORK}" ${language} help status --help)
  if(NOT status EQUAL 0)
    fail("--help (${language}) exited ${status}")
  endif()
  run("${WORK}" ${language} slash status /?)
  if(NOT status EQUAL 0 OR NOT slash STREQUAL help)
    fail("/? (${language}) printed something else than --help (${status})")
  endif()
  foreach(part "Ctrl+C" "Ctrl+Break" "/?" "HKEY_CURRENT_USER")
    string(HEX "${part}" hex)
    string(FIND "${help}" "${hex}" at)
    if(at EQUAL -1)
      fail("--help (${language}) does not name ${part}")
    endif()
  endforeach()
  foreach(part SIGTERM SIGHUP SIGINT "ulimit" "QLV.conf")
    string(HEX "${part}" hex)
    string(FIND "${help}" "${hex}" at)
    if(NOT at EQUAL -1)
      fail("--help (${language}) names ${part}, which Windows lacks")
    endif()
  endforeach()
endforeach()
run("${WORK}" en help status --help)
crlf(closing "closing the\nconsole window")
string(FIND "${help}" "${closing}" at)
if(at EQUAL -1)
  fail("--help does not say that closing the console window ends the program")
endif()

message(STATUS "mendora-cli.exe: checks done")
