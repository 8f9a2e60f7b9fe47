# The resources of Mendora's Windows programs, generated at build time from
# the project's own sources and linked into the program:
#  - the version block (block "041104b0", translation 0x0411/0x04B0) from
#    project()'s version and MENDORA_LEGAL_COPYRIGHT;
#  - icon 128, made from resources/icons/mendora-*.png (icotool, icoutils);
#  - the manifest: asInvoker, per-monitor DPI aware (v2), common controls 6,
#    the UTF-8 active code page, long paths;
#  - with STRINGS, the string tables in English (0x0409) and Japanese
#    (0x0411), written from the message table by mendora-string-table, run
#    once through the emulator (Wine; resources/CMakeLists.txt);
#  - with NOTICES, the notices as resource "TXT" 135: the libjpeg-turbo
#    notice of resources/Notices.txt (not its Qt one: no Qt is linked here)
#    and resources/NoticesWindows.txt, lines ended with CR LF;
#  - the further .rc files of SOURCES (dialog templates), compiled with the
#    same include path, so that they can include the generated parts.
#
#   mendora_windows_resources(TARGET FILE_NAME mendora.exe DESCRIPTION "Mendora"
#                             [STRINGS] [NOTICES] [SOURCES file.rc...])
#
# All .rc text is UTF-8 (#pragma code_page(65001), windres -c 65001). The
# files are compiled with windres directly, so the C++ warning options of
# the project never reach it.

set(MENDORA_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR}/../resources)
find_program(MENDORA_ICOTOOL icotool REQUIRED)

function(mendora_windows_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "STRINGS;NOTICES" "FILE_NAME;DESCRIPTION" "SOURCES")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  file(MAKE_DIRECTORY ${dir})
  set(rc_dir ${MENDORA_RESOURCES_DIR}/windows)

  set(MENDORA_RC_FILE_NAME "${arg_FILE_NAME}")
  set(MENDORA_RC_DESCRIPTION "${arg_DESCRIPTION}")
  set(MENDORA_RC_COPYRIGHT "${MENDORA_LEGAL_COPYRIGHT}")
  configure_file(${rc_dir}/Version.rc.in ${dir}/Version.rc @ONLY)
  configure_file(${rc_dir}/Manifest.xml.in ${dir}/mendora.manifest @ONLY)

  set(pngs "")
  foreach(size 16 32 48 64 128)
    list(APPEND pngs ${MENDORA_RESOURCES_DIR}/icons/mendora-${size}.png)
  endforeach()
  set(big ${MENDORA_RESOURCES_DIR}/icons/mendora-256.png)
  add_custom_command(OUTPUT ${dir}/mendora.ico
    COMMAND ${MENDORA_ICOTOOL} -c -o ${dir}/mendora.ico ${pngs} --raw=${big}
    DEPENDS ${pngs} ${big}
    COMMENT "Icon of ${arg_FILE_NAME}")

  set(parts ${dir}/Version.rc ${dir}/mendora.manifest ${dir}/mendora.ico)
  set(main "#pragma code_page(65001)\n#include \"Version.rc\"\n")
  # The rest is language neutral, found whatever the thread's locale.
  string(APPEND main "LANGUAGE 0, 0\n128 ICON \"mendora.ico\"\n1 24 \"mendora.manifest\"\n")
  if(arg_STRINGS)
    # Written once (resources/CMakeLists.txt).
    add_dependencies(${target} mendora_string_tables)
    list(APPEND parts ${MENDORA_STRINGS_RC})
    string(APPEND main "#include \"${MENDORA_STRINGS_RC}\"\n")
  endif()
  if(arg_NOTICES)
    set(notices ${MENDORA_RESOURCES_DIR}/Notices.txt ${MENDORA_RESOURCES_DIR}/NoticesWindows.txt)
    string(REPLACE ";" "|" inputs "${notices}")
    add_custom_command(OUTPUT ${dir}/Notices.txt
      COMMAND ${CMAKE_COMMAND} -DOUTPUT=${dir}/Notices.txt -DINPUTS=${inputs} -DFIRST_SECTION=ON
              -P ${rc_dir}/CrLfText.cmake
      VERBATIM
      DEPENDS ${notices} ${rc_dir}/CrLfText.cmake
      COMMENT "Notices of ${arg_FILE_NAME}")
    list(APPEND parts ${dir}/Notices.txt)
    string(APPEND main "LANGUAGE 0, 0\n135 TXT \"Notices.txt\"\n")
  endif()
  foreach(source IN LISTS arg_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND parts ${source})
    string(APPEND main "#include \"${source}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${dir}/Resources.rc CONTENT "${main}")

  add_custom_command(OUTPUT ${dir}/Resources.res.o
    COMMAND ${CMAKE_RC_COMPILER} -c 65001 -I ${dir} -I ${PROJECT_SOURCE_DIR}
            -O coff -i ${dir}/Resources.rc -o ${dir}/Resources.res.o
    DEPENDS ${dir}/Resources.rc ${parts}
    COMMENT "Resources of ${arg_FILE_NAME}"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/Resources.res.o)
endfunction()
