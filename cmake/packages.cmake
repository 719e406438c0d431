# Release packages, made by `cmake --build BUILD --target packages` into
# BUILD/packages:
#   orvanel_VERSION_ARCH.deb      the Debian package, by CPack from the install rules
#   orvanel-VERSION-win32.zip     the 32-bit Windows program with its textures and a README.txt
#   orvanel-VERSION-win32.msi     its Windows Installer package, by wixl
#   orvanel-VERSION-win64.msi     the same for the 64-bit program, when that is built
#   SHA256SUMS                    their checksums, for `sha256sum -c SHA256SUMS` there
# The version is the project's own (top CMakeLists.txt). Each package is
# the same bytes from every build of one commit: its files are dated at the
# commit (SOURCE_DATE_EPOCH, cmake/release.cmake) and laid out in one order.

set(ORVANEL_PACKAGES_DIR ${CMAKE_BINARY_DIR}/packages)
set(ORVANEL_AT_COMMIT_TIME ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ORVANEL_SOURCE_DATE_EPOCH})
set(ORVANEL_CONTACT "Orvanel maintainers <maintainers@users.noreply.c-seed-58d16e55.example>")
set(ORVANEL_TEXTURE_FILES)
foreach(name ${ORVANEL_TEXTURE_NAMES})
  list(APPEND ORVANEL_TEXTURE_FILES ${CMAKE_BINARY_DIR}/textures/${name}.qtx)
endforeach()

# ---- Debian package ---------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvanel)
set(CPACK_PACKAGE_VENDOR ${ORVANEL_PUBLISHER})
set(CPACK_PACKAGE_CONTACT ${ORVANEL_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${ORVANEL_SUMMARY})
# CPack lays out the package's tree by running the install rules (stripped)
# into its staging folder, rather than by installing the project itself:
# that would first build everything again from inside this build. So
# `cpack` and the `package` target make the same package, once built.
set(CPACK_INSTALL_CMAKE_PROJECTS "")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# CPack names its staging folder in DESTDIR, which the install honours.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/cpack_install.cmake CONTENT [=[
execute_process(
  COMMAND "@CMAKE_COMMAND@" --install "@CMAKE_BINARY_DIR@" --strip --prefix /usr
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing into the package's tree failed")
endif()
]=] @ONLY)
set(CPACK_INSTALL_SCRIPTS ${CMAKE_BINARY_DIR}/packaging/cpack_install.cmake)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": Debian keeps those in /usr/games, and the launcher is
# /usr/bin/orvanel.
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries from the binaries, and beyond them Mesa's drivers behind
# libGL. The X core fonts that the message boxes draw with are recommended,
# which apt installs by default: Debian does not let a package depend on an
# X font package. The texture tool draws a new set from DejaVu Sans Bold. On
# Wayland the window's title bar is drawn by a libdecor plugin: without one
# the window can be neither moved nor closed with the mouse.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1-mesa-dri")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xfonts-base, fonts-dejavu-core, libdecor-0-plugin-1-cairo")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# After the synopsis line (the summary), the paragraph.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Orvanel opens a small window in which you type a decimal number of up to
nine characters: each digit flies in as a textured glyph. Enter submits the
number, a calculating screen stays for at least three seconds while it is
converted to base 3 by counting subtractions, and the base-3 digits spread
out into a row until you press Escape.
.
The package also holds qtx, a tool that inspects and converts the program's
texture files and makes a new texture set.")
set(CPACK_OUTPUT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
include(CPack)

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE ORVANEL_DEB_ARCH
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  set(ORVANEL_DEB_ARCH amd64)
endif()
set(ORVANEL_DEB ${ORVANEL_PACKAGES_DIR}/orvanel_${PROJECT_VERSION}_${ORVANEL_DEB_ARCH}.deb)
add_custom_command(
  OUTPUT ${ORVANEL_DEB}
  # CPack dates the package's members at SOURCE_DATE_EPOCH.
  COMMAND ${ORVANEL_AT_COMMIT_TIME} ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake -G DEB
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVANEL_PACKAGES_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/cpack/orvanel_${PROJECT_VERSION}_${ORVANEL_DEB_ARCH}.deb
          ${ORVANEL_DEB}
  DEPENDS orvanel qtx textures icon docs ${ORVANEL_TEXTURE_FILES} ${ORVANEL_ICON} ${ORVANEL_DOCS}
          ${ORVANEL_PACKAGING}/orvanel.sh ${ORVANEL_PACKAGING}/orvanel.desktop ${ORVANEL_PACKAGING}/copyright
  COMMENT "Making ${ORVANEL_DEB}"
  VERBATIM)
set(ORVANEL_PACKAGE_FILES ${ORVANEL_DEB})

# ---- Windows packages -------------------------------------------------------
if(TARGET win32)
  # The portable zip: one folder with the program, its textures beside it,
  # and a README.txt with Windows line ends. Its entries are listed in one
  # order, with fixed modes and the commit's time (zip stores local time:
  # in UTC), and no extra fields (-X).
  set(zip_name orvanel-${PROJECT_VERSION}-win32)
  set(ORVANEL_ZIP ${ORVANEL_PACKAGES_DIR}/${zip_name}.zip)
  set(zip_stage ${CMAKE_BINARY_DIR}/packaging/zip)
  configure_file(${ORVANEL_PACKAGING}/README-windows.txt.in ${CMAKE_BINARY_DIR}/packaging/README.txt
    @ONLY NEWLINE_STYLE CRLF)
  set(zip_data ${zip_name}/README.txt)
  foreach(name ${ORVANEL_TEXTURE_NAMES})
    list(APPEND zip_data ${zip_name}/${name}.qtx)
  endforeach()
  add_custom_command(
    OUTPUT ${ORVANEL_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_stage} ${ORVANEL_ZIP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_stage}/${zip_name} ${ORVANEL_PACKAGES_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${ORVANEL_WIN32_DIR}/orvanel.exe ${ORVANEL_TEXTURE_FILES}
            ${CMAKE_BINARY_DIR}/packaging/README.txt ${zip_stage}/${zip_name}
    COMMAND ${CMAKE_COMMAND} -E chdir ${zip_stage} chmod 0755 ${zip_name} ${zip_name}/orvanel.exe
    COMMAND ${CMAKE_COMMAND} -E chdir ${zip_stage} chmod 0644 ${zip_data}
    COMMAND ${CMAKE_COMMAND} -E chdir ${zip_stage}
            touch -d @${ORVANEL_SOURCE_DATE_EPOCH} ${zip_name} ${zip_name}/orvanel.exe ${zip_data}
    COMMAND ${CMAKE_COMMAND} -E chdir ${zip_stage} ${CMAKE_COMMAND} -E env TZ=UTC
            zip -q -X ${ORVANEL_ZIP} ${zip_name}/ ${zip_name}/orvanel.exe ${zip_data}
    DEPENDS win32 ${ORVANEL_WIN32_DIR}/orvanel.exe ${ORVANEL_TEXTURE_FILES} ${CMAKE_BINARY_DIR}/packaging/README.txt
    COMMENT "Making ${ORVANEL_ZIP}"
    VERBATIM)
  list(APPEND ORVANEL_PACKAGE_FILES ${ORVANEL_ZIP})

  # The installers: the 32-bit one is the release; a 64-bit one beside it
  # when the 64-bit program is built.
  set(msi_targets win32)
  if(TARGET win64)
    list(APPEND msi_targets win64)
    if(NOT ORVANEL_WIN64_DIR)
      set(ORVANEL_WIN64_DIR ${CMAKE_BINARY_DIR}/win64)
    endif()
  endif()
  foreach(target IN LISTS msi_targets)
    if(target STREQUAL "win32")
      set(arch x86)
      set(dir ${ORVANEL_WIN32_DIR})
    else()
      set(arch x64)
      set(dir ${ORVANEL_WIN64_DIR})
    endif()
    set(msi ${ORVANEL_PACKAGES_DIR}/orvanel-${PROJECT_VERSION}-${target}.msi)
    add_custom_command(
      OUTPUT ${msi}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVANEL_PACKAGES_DIR}
      COMMAND ${ORVANEL_AT_COMMIT_TIME} ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION} -DARCH=${arch} -DEXE=${dir}/orvanel.exe
              -DTEXTURES=${CMAKE_BINARY_DIR}/textures -DICO=${ORVANEL_ICO} -DPUBLISHER=${ORVANEL_PUBLISHER}
              -DSUMMARY=${ORVANEL_SUMMARY} -DOUTPUT=${msi} -P ${ORVANEL_PACKAGING}/msi.cmake
      DEPENDS ${target} icon ${dir}/orvanel.exe ${ORVANEL_TEXTURE_FILES} ${ORVANEL_ICO}
              ${ORVANEL_PACKAGING}/msi.cmake ${ORVANEL_PACKAGING}/orvanel.wxs.in
      COMMENT "Making ${msi}"
      VERBATIM)
    list(APPEND ORVANEL_PACKAGE_FILES ${msi})
  endforeach()
else()
  message(STATUS "No Windows build: the packages are the Debian one only")
endif()

# The checksums of them all, by file name.
set(ORVANEL_SHA256SUMS ${ORVANEL_PACKAGES_DIR}/SHA256SUMS)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/sha256sums.cmake CONTENT [=[
set(sums "")
foreach(package @ORVANEL_PACKAGE_FILES@)
  file(SHA256 ${package} sum)
  get_filename_component(name ${package} NAME)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE "@ORVANEL_SHA256SUMS@" "${sums}")
]=] @ONLY)
add_custom_command(
  OUTPUT ${ORVANEL_SHA256SUMS}
  COMMAND ${CMAKE_COMMAND} -P ${CMAKE_BINARY_DIR}/packaging/sha256sums.cmake
  DEPENDS ${ORVANEL_PACKAGE_FILES}
  COMMENT "Making ${ORVANEL_SHA256SUMS}"
  VERBATIM)

add_custom_target(packages DEPENDS ${ORVANEL_PACKAGE_FILES} ${ORVANEL_SHA256SUMS})
