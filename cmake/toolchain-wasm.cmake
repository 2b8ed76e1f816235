# WebAssembly with emscripten (Debian's package or any emsdk on PATH): the portable core and
# the module of the JavaScript package, js/. scripts/build-wasm.sh configures with this file.
find_program(PLENQ_EMCC emcc REQUIRED)
get_filename_component(plenq_emscripten_root "${PLENQ_EMCC}" REALPATH)
get_filename_component(plenq_emscripten_root "${plenq_emscripten_root}" DIRECTORY)
include("${plenq_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")

# The scans' SSE2 level compiles to WebAssembly SIMD (-msse2 is added to its file alone), and
# C++ exceptions, which the C interface catches, are native ones: emulated in JavaScript they
# cost a fifth of the speed.
set(CMAKE_C_FLAGS_INIT "-msimd128 -fwasm-exceptions -flto")
set(CMAKE_CXX_FLAGS_INIT "-msimd128 -fwasm-exceptions -flto")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fwasm-exceptions -flto")
