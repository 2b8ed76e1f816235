# Read by cpack in a build without PLENQ_DEBIAN_PACKAGES: Debian packages come only from a
# build laid out for them.
if(CPACK_GENERATOR STREQUAL "DEB")
  message(FATAL_ERROR "This build is not laid out for Debian packages: "
                      "run scripts/package-debian.sh (it configures build-deb/ and runs cpack)")
endif()
