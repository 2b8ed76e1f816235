# Installation (cmake --install) and the Debian package (cpack -G DEB).
include(CMakePackageConfigHelpers)

set(PLENQ_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/plenq_zorvik")
# Documentation under the name of the package (where Debian looks for the licence).
set(PLENQ_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/plenq-zorvik")

install(TARGETS plenq EXPORT plenq_zorvikTargets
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

# The pkg-config file names the prefix that the files are installed under, which is known
# only at installation time (cmake --install --prefix, or /usr in the package).
install(CODE "
  set(PLENQ_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(PROJECT_DESCRIPTION \"${PROJECT_DESCRIPTION}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/plenq_zorvik.pc.in\"
                 \"${PROJECT_BINARY_DIR}/plenq_zorvik.pc\" @ONLY)
  " COMPONENT development)
install(FILES "${PROJECT_BINARY_DIR}/plenq_zorvik.pc"
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

if(TARGET plenq-zorvik)
  install(TARGETS plenq-zorvik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
endif()
install(FILES LICENSE CHANGELOG.md DESTINATION ${PLENQ_DOC_DIR} COMPONENT runtime)
install(FILES LICENSE DESTINATION ${PLENQ_DOC_DIR} RENAME copyright COMPONENT runtime)

# Debian package: one package with the tool, the library, the headers, the CMake and
# pkg-config files, the Python module when built, the man page and the licence.
set(PLENQ_PACKAGE_MAINTAINER "plenq_zorvik maintainers <maintainers@plenq-zorvik.invalid>"
    CACHE STRING "Maintainer named in the packages")
set(CPACK_PACKAGE_NAME "plenq-zorvik")
set(CPACK_PACKAGE_VENDOR "plenq_zorvik")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "RTF to HTML fragment and RTF to plain text converter, Code 128 \
barcode-font encoder and INI settings access: the plenq-zorvik command-line tool and the plenq \
library (C++, C and Python interfaces, CMake and pkg-config files).")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_CONTACT "${PLENQ_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PLENQ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "text")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(PLENQ_PYTHON_VERSION)
  # The module is built for one version of the interpreter.
  math(EXPR next_minor "${PLENQ_PYTHON_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
      "python3 (>= ${PLENQ_PYTHON_VERSION}), python3 (<< ${PLENQ_PYTHON_VERSION_MAJOR}.${next_minor})")
endif()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git/")
include(CPack)
