# cmake -DBUILD_DIR=... -DWORK_DIR=... -DPROJECT_VERSION=... -DAPP_ID=...
#       -DBINDIR=... -DLIBEXECDIR=... -DDATADIR=... -DMANDIR=... -DBASH_COMPLETION_DIR=... -P check_install.cmake
#
# Installs the build into WORK_DIR/prefix and checks what a desktop needs to
# find, show and start the program, and what a shell needs: the manual pages
# and the completion.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/check_common.cmake)

set(prefix ${WORK_DIR}/prefix)
# A DESTDIR left in the environment would move the install elsewhere.
unset(ENV{DESTDIR})
file(REMOVE_RECURSE ${WORK_DIR})
run_checked(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(desktop ${prefix}/${DATADIR}/applications/${APP_ID}.desktop)
set(metainfo ${prefix}/${DATADIR}/metainfo/${APP_ID}.metainfo.xml)
set(icon_dir ${prefix}/${DATADIR}/icons/hicolor/scalable/apps)
set(renderer ${prefix}/${LIBEXECDIR}/quarvel/quarvel-render)
foreach(file ${prefix}/${BINDIR}/quarvel ${prefix}/${BINDIR}/quarvel-cli ${renderer} ${desktop} ${metainfo})
  if(NOT EXISTS ${file})
    fail("not installed: ${file}")
  endif()
endforeach()

# The validators a software centre would apply, strictly: their hints and
# infos (a category without a main one, a missing content rating) count too.
find_tool(desktop_file_validate desktop-file-validate desktop-file-utils)
find_tool(appstreamcli appstreamcli appstream)
find_tool(xmllint xmllint libxml2-utils)
execute_process(COMMAND ${desktop_file_validate} ${desktop}
                RESULT_VARIABLE status OUTPUT_VARIABLE complaints ERROR_VARIABLE complaints)
if(NOT status EQUAL 0 OR NOT complaints STREQUAL "")
  fail("desktop-file-validate ${desktop}:\n${complaints}")
endif()
run_checked(${appstreamcli} validate --no-net --strict ${metainfo})

# The desktop entry: Chinese name and comment, a program that was installed,
# an icon that was installed under the name it asks for.
file(READ ${desktop} entry)
set(entry "\n${entry}")
foreach(key Name Name[zh_CN] Comment[zh_CN] Exec Icon)
  string(REPLACE "[" "\\[" pattern "${key}")
  string(REPLACE "]" "\\]" pattern "${pattern}")
  if(NOT entry MATCHES "\n${pattern}=([^\n]+)")
    fail("the desktop entry has no ${key}=")
  endif()
  set("entry_${key}" "${CMAKE_MATCH_1}")
endforeach()
foreach(key Name[zh_CN] Comment[zh_CN])
  # Chinese in UTF-8 is made of bytes beyond ASCII.
  if(NOT "${entry_${key}}" MATCHES "[^ -~]")
    fail("${key}=${entry_${key}} holds nothing but ASCII: no Chinese")
  endif()
endforeach()
string(REGEX REPLACE " .*" "" exec_program "${entry_Exec}")
if(NOT EXISTS ${prefix}/${BINDIR}/${exec_program})
  fail("Exec=${entry_Exec} starts ${exec_program}, which is not in ${BINDIR}")
endif()
set(icon ${icon_dir}/${entry_Icon}.svg)
if(NOT EXISTS ${icon})
  fail("Icon=${entry_Icon} but ${icon} was not installed")
endif()

# The icon must parse as SVG, or the launcher shows a blank square.
run_checked(${xmllint} --noout ${icon})
run_captured(root ${xmllint} --xpath "local-name(/*)" ${icon})
if(NOT root STREQUAL "svg")
  fail("the icon's root element is <${root}>, not <svg>")
endif()

# The metainfo: its id is the desktop entry's, it launches the installed
# desktop entry, and its newest release is the version being built.
macro(metainfo_query var xpath)
  run_captured(${var} ${xmllint} --xpath "${xpath}" ${metainfo})
endmacro()
metainfo_query(id "string(/component/id)")
metainfo_query(launchable "string(/component/launchable[@type='desktop-id'])")
metainfo_query(release "string(/component/releases/release[1]/@version)")
metainfo_query(zh_summary "string(/component/summary[@xml:lang='zh-CN'])")
if(NOT id STREQUAL APP_ID)
  fail("the metainfo's id is '${id}', not ${APP_ID}")
endif()
get_filename_component(desktop_id ${desktop} NAME)
if(NOT launchable STREQUAL desktop_id)
  fail("the metainfo launches '${launchable}', but the desktop entry is ${desktop_id}")
endif()
if(NOT release STREQUAL PROJECT_VERSION)
  fail("the metainfo's newest release is '${release}', the project is ${PROJECT_VERSION}: add a <release>")
endif()
if(NOT zh_summary MATCHES "[^ -~]")
  fail("the metainfo has no Chinese summary")
endif()

# The installed command-line program runs on its own, away from the build.
run_captured(figures ${prefix}/${BINDIR}/quarvel-cli shot)
if(figures STREQUAL "")
  fail("the installed quarvel-cli shot printed nothing")
endif()
# ... and finds the renderer it was installed with.
set(picture ${WORK_DIR}/picture.png)
run_checked(${prefix}/${BINDIR}/quarvel-cli curves --png ${picture} --plot separate-current)
file(READ ${picture} signature LIMIT 8 HEX)
if(NOT signature STREQUAL "89504e470d0a1a0a")
  fail("the installed quarvel-cli curves --png wrote no PNG (it begins with ${signature})")
endif()

# Both programs tell their version, the desktop one without a display.
foreach(program quarvel quarvel-cli)
  run_captured(version ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                       ${prefix}/${BINDIR}/${program} --version)
  if(NOT version STREQUAL "${program} ${PROJECT_VERSION}")
    fail("${program} --version printed '${version}', not '${program} ${PROJECT_VERSION}'")
  endif()
endforeach()

# The desktop entry hands the program the file it opens, of the MIME type the
# shared MIME database learns from the installed package file.
if(NOT entry_Exec MATCHES " %f$")
  fail("Exec=${entry_Exec} does not pass the file to open (%f)")
endif()
if(NOT entry MATCHES "\nMimeType=application/x-quarvel-design;")
  fail("the desktop entry declares no MimeType=application/x-quarvel-design;")
endif()
set(mime_package ${prefix}/${DATADIR}/mime/packages/${APP_ID}.xml)
if(NOT EXISTS ${mime_package})
  fail("not installed: ${mime_package}")
endif()
run_checked(${xmllint} --noout ${mime_package})
find_tool(update_mime_database update-mime-database shared-mime-info)
set(mime_dir ${WORK_DIR}/mime)
file(MAKE_DIRECTORY ${mime_dir}/packages)
file(COPY ${mime_package} DESTINATION ${mime_dir}/packages)
# (It warns about a folder outside the data folders searched, so it is named one.)
execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_HOME=${WORK_DIR} XDG_DATA_DIRS=${WORK_DIR}
                        ${update_mime_database} ${mime_dir}
                RESULT_VARIABLE status OUTPUT_VARIABLE complaints ERROR_VARIABLE complaints)
if(NOT status EQUAL 0 OR NOT complaints STREQUAL "")
  fail("update-mime-database ${mime_dir}:\n${complaints}")
endif()
file(READ ${mime_dir}/globs2 globs)
if(NOT globs MATCHES "\n[0-9]+:application/x-quarvel-design:\\*\\.quarvel\n")
  fail("the MIME database maps no *.quarvel to application/x-quarvel-design:\n${globs}")
endif()

# The manual pages render without a single warning of groff's, and hold the
# sections a manual page is expected to have.
find_tool(groff groff groff-base)
find_tool(gzip gzip gzip)
foreach(page quarvel quarvel-cli)
  set(file ${prefix}/${MANDIR}/man1/${page}.1.gz)
  if(NOT EXISTS ${file})
    fail("not installed: ${file}")
  endif()
  execute_process(COMMAND ${gzip} -dc ${file}
                  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${groff} -k -man -Tutf8 -P-cbou -ww
                  RESULT_VARIABLE status OUTPUT_VARIABLE rendered ERROR_VARIABLE complaints)
  if(NOT status EQUAL 0 OR NOT complaints STREQUAL "")
    fail("groff ${file}:\n${complaints}")
  endif()
  foreach(section NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES)
    if(NOT rendered MATCHES "\n${section}\n")
      fail("the manual page ${page}(1) has no ${section} section:\n${rendered}")
    endif()
  endforeach()
  if(NOT rendered MATCHES "--version" OR NOT rendered MATCHES "Quarvel ${PROJECT_VERSION}")
    fail("the manual page ${page}(1) names neither --version nor the version ${PROJECT_VERSION}")
  endif()
  set(rendered_${page} "${rendered}")
endforeach()

# Every parameter and rating option quarvel-cli's help lists is in its manual page and
# in the completion.
run_captured(shot_help ${prefix}/${BINDIR}/quarvel-cli shot --help)
string(REGEX MATCHALL "\n  --[a-z0-9-]+" param_options "${shot_help}")
list(LENGTH param_options param_count)
if(param_count LESS 13)
  fail("quarvel-cli shot --help lists ${param_count} parameter options:\n${shot_help}")
endif()
file(READ ${prefix}/${BASH_COMPLETION_DIR}/quarvel-cli completion_text)
foreach(option ${param_options})
  string(STRIP "${option}" option)
  if(NOT rendered_quarvel-cli MATCHES "${option} ")
    fail("the manual page quarvel-cli(1) does not describe ${option}")
  endif()
  if(NOT completion_text MATCHES "${option}[ \n\"]")
    fail("the completion does not offer ${option}")
  endif()
endforeach()

# The completion parses, registers itself for quarvel-cli, and completes the
# commands, a --plot value, a parameter name and optimize's quantities and options.
find_tool(bash bash bash)
set(completion ${prefix}/${BASH_COMPLETION_DIR}/quarvel-cli)
if(NOT EXISTS ${completion})
  fail("not installed: ${completion}")
endif()
run_checked(${bash} -n ${completion})
set(probe [=[
source "$1"
complete -p quarvel-cli
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _quarvel_cli
  echo "${COMPREPLY[*]}"
}
complete_words quarvel-cli ''
complete_words quarvel-cli curves --plot separate-v
complete_words quarvel-cli shot --charge
complete_words quarvel-cli plot --s
complete_words quarvel-cli optimize --maximize exitV
complete_words quarvel-cli optimize --limit=armatureH
complete_words quarvel-cli optimize --bu
complete_words quarvel-cli fit --fit initial-resistance,capacitor-e
complete_words quarvel-cli shot --armature-m
complete_words quarvel-cli sweep --rail-material a
complete_words quarvel-cli optimize --respect
]=])
file(WRITE ${WORK_DIR}/probe.sh "${probe}")
run_captured(completed ${bash} --norc --noprofile ${WORK_DIR}/probe.sh ${completion})
set(expected "complete -F _quarvel_cli quarvel-cli
shot curves sweep plot optimize fit --help --version
separate-voltage separate-velocity
--charge-voltage
--svg
exitVelocity
armatureHeating
--budget
initial-resistance,capacitor-esr
--armature-material
al al6061
--respect-ratings")
if(NOT completed STREQUAL expected)
  fail("the completion answered:\n${completed}\ninstead of:\n${expected}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "packaging install: all checks passed")
