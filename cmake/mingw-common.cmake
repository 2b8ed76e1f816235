# Shared part of the two MinGW toolchain files; PLENQ_MINGW_TRIPLE names the target.
set(CMAKE_C_COMPILER ${PLENQ_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${PLENQ_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${PLENQ_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${PLENQ_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The DLLs and test programs import system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
