# Installation (cmake --install) and the Debian packages (scripts/package-debian.sh, which
# configures its own build with PLENQ_DEBIAN_PACKAGES and runs cpack -G DEB).
include(CMakePackageConfigHelpers)

option(PLENQ_DEBIAN_PACKAGES
       "Lay the installation out for the Debian packages: both libraries, compressed manual, \
a copyright and a changelog for each package" OFF)

set(PLENQ_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/plenq_zorvik")
# Documentation under the name of the package (where Debian looks for the licence).
set(PLENQ_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/plenq-zorvik")

install(TARGETS ${PLENQ_LIBRARY_TARGETS} EXPORT plenq_zorvikTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
          NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(DIRECTORY include/plenq DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development FILES_MATCHING PATTERN "*.h")
install(FILES "${PLENQ_GENERATED_INCLUDE_DIR}/plenq/version.h"
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/plenq COMPONENT development)

install(EXPORT plenq_zorvikTargets NAMESPACE plenq:: DESTINATION ${PLENQ_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(cmake/plenq_zorvikConfig.cmake.in
  "${PROJECT_BINARY_DIR}/plenq_zorvikConfig.cmake" INSTALL_DESTINATION ${PLENQ_CMAKE_DIR})
write_basic_package_version_file("${PROJECT_BINARY_DIR}/plenq_zorvikConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/plenq_zorvikConfig.cmake"
              "${PROJECT_BINARY_DIR}/plenq_zorvikConfigVersion.cmake"
  DESTINATION ${PLENQ_CMAKE_DIR} COMPONENT development)

# pkg-config: the library is C++ inside, so a C program linking the static libplenq.a needs
# the C++ runtime. With only the static library installed it is in Libs, where a plain
# `pkg-config --libs` finds it; beside the shared one it is in Libs.private, for --static.
find_package(Threads REQUIRED)
set(PLENQ_PC_RUNTIME "-lstdc++ -lm")
if(CMAKE_THREAD_LIBS_INIT)
  string(APPEND PLENQ_PC_RUNTIME " ${CMAKE_THREAD_LIBS_INIT}")
endif()
if(BUILD_SHARED_LIBS)
  set(PLENQ_PC_LIBS "-lplenq")
  set(PLENQ_PC_LIBS_PRIVATE "${PLENQ_PC_RUNTIME}")
else()
  set(PLENQ_PC_LIBS "-lplenq ${PLENQ_PC_RUNTIME}")
  set(PLENQ_PC_LIBS_PRIVATE "")
endif()
# The file names the prefix that the files are installed under, which is known only at
# installation time (cmake --install --prefix, or /usr in the packages).
install(CODE "
  set(PLENQ_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(PROJECT_DESCRIPTION \"${PROJECT_DESCRIPTION}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(PLENQ_PC_LIBS \"${PLENQ_PC_LIBS}\")
  set(PLENQ_PC_LIBS_PRIVATE \"${PLENQ_PC_LIBS_PRIVATE}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/plenq_zorvik.pc.in\"
                 \"${PROJECT_BINARY_DIR}/plenq_zorvik.pc\" @ONLY)
  " COMPONENT development)
install(FILES "${PROJECT_BINARY_DIR}/plenq_zorvik.pc"
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

if(TARGET plenq-zorvik)
  install(TARGETS plenq-zorvik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
endif()

# The maintainer named in the packages: PLENQ_PACKAGE_MAINTAINER, by default DEBFULLNAME and
# DEBEMAIL as Debian's own tools take them, else the git identity of the source tree.
set(maintainer "")
if(DEFINED ENV{DEBEMAIL})
  set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" config user.name
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE name
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND "${GIT_EXECUTABLE}" config user.email
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE email
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(name AND email)
      set(maintainer "${name} <${email}>")
    endif()
  endif()
endif()
set(PLENQ_PACKAGE_MAINTAINER "${maintainer}" CACHE STRING
    "Maintainer named in the Debian packages (\"Name <address>\")")

set(CPACK_PACKAGE_NAME "plenq-zorvik")
set(CPACK_PACKAGE_VENDOR "plenq_zorvik")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_CONTACT "${PLENQ_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git/")
set(CPACK_STRIP_FILES ON)

if(NOT PLENQ_DEBIAN_PACKAGES)
  install(FILES LICENSE CHANGELOG.md DESTINATION ${PLENQ_DOC_DIR} COMPONENT runtime)
  install(FILES LICENSE DESTINATION ${PLENQ_DOC_DIR} RENAME copyright COMPONENT runtime)
  # cpack -G DEB from such a build would give packages of the wrong layout.
  set(CPACK_GENERATOR "TGZ")
  set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/cpack-not-debian.cmake")
  include(CPack)
  return()
endif()

if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR NOT BUILD_SHARED_LIBS OR NOT PLENQ_BOTH_LIBRARIES)
  message(FATAL_ERROR "PLENQ_DEBIAN_PACKAGES needs -DCMAKE_INSTALL_PREFIX=/usr "
                      "-DBUILD_SHARED_LIBS=ON -DPLENQ_BOTH_LIBRARIES=ON "
                      "(scripts/package-debian.sh configures so)")
endif()
if(NOT PLENQ_PACKAGE_MAINTAINER)
  message(FATAL_ERROR "PLENQ_DEBIAN_PACKAGES: set DEBFULLNAME and DEBEMAIL, or "
                      "-DPLENQ_PACKAGE_MAINTAINER=\"Name <address>\"")
endif()

# The Debian packages, split as Debian splits a library: component, package, section.
set(PLENQ_DEBIAN_REVISION 1)
set(PLENQ_DEBIAN_VERSION "${PROJECT_VERSION}-${PLENQ_DEBIAN_REVISION}")
set(PLENQ_DEBIAN_COMPONENTS runtime development tool)
set(PLENQ_DEBIAN_PACKAGES_LIST libplenq${PROJECT_VERSION_MAJOR} libplenq-dev plenq-zorvik)
set(PLENQ_DEBIAN_SECTIONS libs libdevel text)
if(TARGET plenq_python)
  list(APPEND PLENQ_DEBIAN_COMPONENTS python)
  list(APPEND PLENQ_DEBIAN_PACKAGES_LIST python3-plenq)
  list(APPEND PLENQ_DEBIAN_SECTIONS python)
endif()

# Each package's documentation folder: the licence as a machine-readable copyright file, the
# Debian changelog and the project's own changelog, compressed as policy asks.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
set(holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" licence_text "${licence}")
string(REGEX REPLACE "\n+$" "" licence_text "${licence_text}")
string(REGEX REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REGEX REPLACE "\n" "\n " licence_text "${licence_text}")
file(WRITE "${PROJECT_BINARY_DIR}/debian/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: plenq_zorvik\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  "\n"
  "License: Expat\n"
  " ${licence_text}\n")
# The date of the packaging (SOURCE_DATE_EPOCH when set, for a reproducible build).
string(TIMESTAMP packaged "%a, %d %b %Y %H:%M:%S +0000" UTC)
find_program(PLENQ_GZIP gzip REQUIRED)
set(debian_files "")
foreach(component package IN ZIP_LISTS PLENQ_DEBIAN_COMPONENTS PLENQ_DEBIAN_PACKAGES_LIST)
  set(dir "${PROJECT_BINARY_DIR}/debian/${package}")
  file(WRITE "${dir}/changelog.Debian"
    "${package} (${PLENQ_DEBIAN_VERSION}) unstable; urgency=medium\n"
    "\n"
    "  * Package of plenq_zorvik ${PROJECT_VERSION}; its changes are in changelog.gz.\n"
    "\n"
    " -- ${PLENQ_PACKAGE_MAINTAINER}  ${packaged}\n")
  add_custom_command(OUTPUT "${dir}/changelog.Debian.gz" "${dir}/changelog.gz"
    COMMAND sh -c "'${PLENQ_GZIP}' -9nc '${dir}/changelog.Debian' > '${dir}/changelog.Debian.gz'"
    COMMAND sh -c "'${PLENQ_GZIP}' -9nc '${PROJECT_SOURCE_DIR}/CHANGELOG.md' > '${dir}/changelog.gz'"
    DEPENDS "${dir}/changelog.Debian" "${PROJECT_SOURCE_DIR}/CHANGELOG.md" VERBATIM)
  list(APPEND debian_files "${dir}/changelog.Debian.gz" "${dir}/changelog.gz")
  install(FILES "${PROJECT_BINARY_DIR}/debian/copyright" "${dir}/changelog.Debian.gz"
                "${dir}/changelog.gz"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}" COMPONENT ${component})
  string(TOUPPER "${component}" upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME "${package}")
  set(CPACK_DEBIAN_${upper}_FILE_NAME DEB-DEFAULT)
endforeach()
add_custom_target(plenq_debian_files ALL DEPENDS ${debian_files})

set(CPACK_GENERATOR "DEB")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${PLENQ_DEBIAN_COMPONENTS})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PLENQ_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PLENQ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library's shlibs file and the ldconfig trigger, as Debian's own library packages have
# them (CPack would write maintainer scripts calling ldconfig instead; package-debian.sh
# takes those out).
set(PLENQ_DEBIAN_RUNTIME_CONTROL "${PROJECT_BINARY_DIR}/debian/runtime-control")
file(WRITE "${PLENQ_DEBIAN_RUNTIME_CONTROL}/shlibs"
  "libplenq ${PROJECT_VERSION_MAJOR} libplenq${PROJECT_VERSION_MAJOR} (>= ${PROJECT_VERSION})\n")
file(WRITE "${PLENQ_DEBIAN_RUNTIME_CONTROL}/triggers" "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    "${PLENQ_DEBIAN_RUNTIME_CONTROL}/shlibs;${PLENQ_DEBIAN_RUNTIME_CONTROL}/triggers")
foreach(component section IN ZIP_LISTS PLENQ_DEBIAN_COMPONENTS PLENQ_DEBIAN_SECTIONS)
  string(TOUPPER "${component}" upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION "${section}")
endforeach()
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libplenq${PROJECT_VERSION_MAJOR} (= ${PLENQ_DEBIAN_VERSION})")
# Descriptions: a synopsis, then lines within 80 columns (no common summary before them).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(about "RTF documents to HTML fragments and to plain text, Code 128 barcode-font
text and INI settings read and written as Windows does, on the portable
core of the plenq_zorvik components.")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "RTF to HTML and text converter library
${about}
This package holds the shared library.")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "RTF to HTML and text converter library - development files
${about}
This package holds the headers, the static library and the CMake and
pkg-config files for programs in C and C++.")
set(CPACK_COMPONENT_TOOL_DESCRIPTION "RTF to HTML and text converter - command-line tool
${about}
This package holds the tool plenq-zorvik, its manual page and its bash
completion.")
if(TARGET plenq_python)
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION "RTF to HTML and text converter - Python 3 module
${about}
This package holds the module plenq for Python ${PLENQ_PYTHON_VERSION}, with type stubs.")
  # The module is built for one version of the interpreter.
  math(EXPR next_minor "${PLENQ_PYTHON_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${PLENQ_PYTHON_VERSION}), python3 (<< ${PLENQ_PYTHON_VERSION_MAJOR}.${next_minor})")
endif()
include(CPack)
