# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCPACK_COMMAND=... -DPROJECT_VERSION=...
#       -DAPP_ID=... -DBINDIR=... -DLIBEXECDIR=... -DDATADIR=... -DBASH_COMPLETION_DIR=...
#       -P check_deb.cmake
#
# Builds the Debian package into WORK_DIR and checks that it installs the
# programs, their desktop files, manual pages and completion, and pulls in
# what they need at run time; and that lintian finds no error in it.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/check_common.cmake)

find_tool(dpkg_deb dpkg-deb dpkg)
find_tool(dpkg_shlibdeps dpkg-shlibdeps dpkg-dev)

file(REMOVE_RECURSE ${WORK_DIR})
run_checked(${CPACK_COMMAND} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR})
file(GLOB debs ${WORK_DIR}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  fail("cpack made ${count} .deb files: ${debs}")
endif()

function(control_field var field)
  run_captured(value ${dpkg_deb} --field ${debs} ${field})
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

control_field(package Package)
control_field(version Version)
control_field(depends Depends)
control_field(recommends Recommends)
if(NOT package STREQUAL "quarvel")
  fail("the package is called '${package}'")
endif()
if(NOT version STREQUAL PROJECT_VERSION)
  fail("the package's version is '${version}', the project's ${PROJECT_VERSION}")
endif()

# Depends: the Qt and NLopt libraries found by dpkg-shlibdeps, and the plugins and the
# font that nothing links to.
string(REGEX REPLACE " *\\([^)]*\\)" "" depends_names "${depends}")
string(REGEX REPLACE " *, *" ";" depends_names "${depends_names}")
foreach(needed libqt6core6 libqt6gui6 libqt6widgets6 libc6 libnlopt0 qt6-qpa-plugins fonts-arphic-uming)
  if(NOT needed IN_LIST depends_names)
    fail("Depends lacks ${needed}: ${depends}")
  endif()
endforeach()
if(NOT recommends MATCHES "(^|, *)qt6-translations-l10n($|[ ,])")
  fail("Recommends lacks qt6-translations-l10n: '${recommends}'")
endif()

# The files, where a Debian system looks for them.
run_captured(contents ${dpkg_deb} --contents ${debs})
string(APPEND contents "\n")
foreach(file
    usr/${BINDIR}/quarvel
    usr/${BINDIR}/quarvel-cli
    usr/${LIBEXECDIR}/quarvel/quarvel-render
    usr/${DATADIR}/applications/${APP_ID}.desktop
    usr/${DATADIR}/icons/hicolor/scalable/apps/${APP_ID}.svg
    usr/${DATADIR}/metainfo/${APP_ID}.metainfo.xml
    usr/${DATADIR}/mime/packages/${APP_ID}.xml
    usr/${DATADIR}/man/man1/quarvel.1.gz
    usr/${DATADIR}/man/man1/quarvel-cli.1.gz
    usr/${BASH_COMPLETION_DIR}/quarvel-cli
    usr/${DATADIR}/doc/quarvel/copyright
    usr/${DATADIR}/doc/quarvel/changelog.gz)
  string(REPLACE "." "\\." pattern "${file}")
  if(NOT contents MATCHES " \\./${pattern}\n")
    fail("the package lacks /${file}:\n${contents}")
  endif()
endforeach()
foreach(program ${BINDIR}/quarvel ${BINDIR}/quarvel-cli ${LIBEXECDIR}/quarvel/quarvel-render)
  string(REPLACE "." "\\." pattern "${program}")
  if(NOT contents MATCHES "-rwxr-xr-x [^\n]* \\./usr/${pattern}\n")
    fail("/usr/${program} is not executable by everyone:\n${contents}")
  endif()
endforeach()

# Unpacked where it lands, the command-line program finds the renderer that
# came in the same package.
set(root ${WORK_DIR}/root)
run_checked(${dpkg_deb} -x ${debs} ${root})
set(picture ${WORK_DIR}/picture.png)
run_checked(${root}/usr/${BINDIR}/quarvel-cli curves --png ${picture})
file(READ ${picture} signature LIMIT 8 HEX)
if(NOT signature STREQUAL "89504e470d0a1a0a")
  fail("the packaged quarvel-cli curves --png wrote no PNG (it begins with ${signature})")
endif()

# The changelog's newest entry is the version being packaged.
find_tool(gzip gzip gzip)
run_captured(changelog ${gzip} -dc ${root}/usr/${DATADIR}/doc/quarvel/changelog.gz)
string(REGEX MATCH "^[^\n]*" newest "${changelog}")
if(NOT newest MATCHES "^quarvel \\(${PROJECT_VERSION}\\) ")
  fail("the changelog's newest entry is '${newest}', the project is ${PROJECT_VERSION}: add an entry to packaging/changelog")
endif()

# What Debian's own checker finds: no error passes; its warnings are shown.
find_tool(lintian lintian lintian)
execute_process(COMMAND ${lintian} --allow-root --fail-on error ${debs}
                RESULT_VARIABLE status OUTPUT_VARIABLE findings ERROR_VARIABLE findings)
if(NOT status EQUAL 0 OR findings MATCHES "(^|\n)E: ")
  fail("lintian finds errors in the package (status ${status}):\n${findings}")
endif()
if(NOT findings STREQUAL "")
  message(STATUS "lintian:\n${findings}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "packaging deb: all checks passed")
