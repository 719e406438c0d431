# Makes a Windows Installer package of the program with wixl and msibuild
# (Debian packages wixl and msitools). Run as a script:
#   cmake -DVERSION=1.2.3 -DARCH=x86|x64 -DEXE=orvanel.exe -DTEXTURES=DIR
#         -DICO=orvanel.ico -DPUBLISHER=... -DSUMMARY=... -DOUTPUT=FILE.msi
#         [-DWIXL=wixl] [-DMSIBUILD=msibuild] -P packaging/msi.cmake
#
# Each architecture has an upgrade code of its own that never changes, so a
# newer package of it replaces an older one. The product code is new for
# every version and architecture: derived from the two, so that the same
# version always gives the same code. The package code, which Windows
# Installer takes to tell packages apart, is derived from the version and
# the files: a new one for every other package, the same for the same.
#
# With SOURCE_DATE_EPOCH set, the package is the same bytes from every
# build: its files are dated then, and wixl, which dates the package by
# the clock, runs with its clock there (faketime, Debian package faketime).
foreach(var VERSION ARCH EXE TEXTURES ICO PUBLISHER SUMMARY OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "msi.cmake: -D${var}=... is missing")
  endif()
endforeach()
if(NOT WIXL)
  set(WIXL wixl)
endif()
if(NOT MSIBUILD)
  set(MSIBUILD msibuild)
endif()

if(ARCH STREQUAL "x86")
  set(UPGRADE_CODE 0AC9CC38-7283-43F3-96A1-64935BBEFA07)
  set(PROGRAM_FILES ProgramFilesFolder)
  set(WIN64 no)
  set(TEMPLATE "Intel;1033")
elseif(ARCH STREQUAL "x64")
  set(UPGRADE_CODE A4304E61-6984-469C-BEFB-3E7E62082A1C)
  set(PROGRAM_FILES ProgramFiles64Folder)
  set(WIN64 yes)
  set(TEMPLATE "x64;1033")
else()
  message(FATAL_ERROR "msi.cmake: ARCH is x86 or x64, not ${ARCH}")
endif()
string(UUID PRODUCT_CODE NAMESPACE ${UPGRADE_CODE} NAME "product ${VERSION}" TYPE SHA1 UPPER)
# A component keeps its code as long as it installs the same files in the
# same place.
string(UUID PROGRAM_GUID NAMESPACE ${UPGRADE_CODE} NAME "component Program" TYPE SHA1 UPPER)
string(UUID TEXTURES_GUID NAMESPACE ${UPGRADE_CODE} NAME "component Textures" TYPE SHA1 UPPER)

# wixl takes sources relative to the folder of the .wxs file: the package's
# files are gathered there under their installed names.
set(stage ${OUTPUT}.files)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
file(COPY_FILE ${EXE} ${stage}/orvanel.exe)
file(COPY_FILE ${ICO} ${stage}/orvanel.ico)

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/names.cmake)
set(TEXTURE_FILES "")
set(keypath " KeyPath=\"yes\"")
foreach(name ${ORVANEL_TEXTURE_NAMES})
  if(NOT EXISTS ${TEXTURES}/${name}.qtx)
    message(FATAL_ERROR "msi.cmake: ${TEXTURES}/${name}.qtx is missing")
  endif()
  file(COPY_FILE ${TEXTURES}/${name}.qtx ${stage}/${name}.qtx)
  string(APPEND TEXTURE_FILES
    "            <File Id=\"tex_${name}\" Name=\"${name}.qtx\" Source=\"${name}.qtx\"${keypath}/>\n")
  set(keypath "")
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/orvanel.wxs.in ${stage}/orvanel.wxs @ONLY)
# Every file of the package, its description (orvanel.wxs) among them.
set(contents "package")
file(GLOB staged LIST_DIRECTORIES false RELATIVE ${stage} ${stage}/*)
list(SORT staged)
foreach(file IN LISTS staged)
  file(SHA256 ${stage}/${file} sum)
  string(APPEND contents " ${file} ${sum}")
endforeach()
string(UUID PACKAGE_CODE NAMESPACE ${UPGRADE_CODE} NAME "${contents}" TYPE SHA1 UPPER)

set(clock)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  find_program(FAKETIME faketime)
  if(NOT FAKETIME)
    message(FATAL_ERROR "msi.cmake: faketime is missing (Debian package faketime): "
                        "cannot date the package at SOURCE_DATE_EPOCH")
  endif()
  execute_process(COMMAND touch -d @$ENV{SOURCE_DATE_EPOCH} ${staged} WORKING_DIRECTORY ${stage})
  # string(TIMESTAMP) reads SOURCE_DATE_EPOCH; without an "@" the clock stands still.
  string(TIMESTAMP date "%Y-%m-%d %H:%M:%S" UTC)
  set(clock ${CMAKE_COMMAND} -E env TZ=UTC ${FAKETIME} -f ${date})
endif()
execute_process(COMMAND ${clock} ${WIXL} --arch ${ARCH} -o ${OUTPUT}.part orvanel.wxs
  WORKING_DIRECTORY ${stage} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "msi.cmake: wixl failed on ${stage}/orvanel.wxs")
endif()
# wixl draws the package code at random: msibuild writes ours over it, with
# the summary's other fields as wixl wrote them.
execute_process(COMMAND ${clock} ${MSIBUILD} ${OUTPUT}.part -s "Orvanel ${VERSION}" "${PUBLISHER}" "${TEMPLATE}"
                        "{${PACKAGE_CODE}}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "msi.cmake: msibuild could not set the package code")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
file(REMOVE_RECURSE ${stage})
