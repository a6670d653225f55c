# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model, so
# std::thread and std::mutex work). Everything links statically: the programs need
# no DLL beside them.
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DEASELRY_CORE_ONLY=ON
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(EASELRY_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${EASELRY_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${EASELRY_MINGW_TRIPLE}-g++-posix)
set(CMAKE_ASM_COMPILER ${EASELRY_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_RC_COMPILER ${EASELRY_MINGW_TRIPLE}-windres)

# Libraries and packages come from the mingw sysroot only, never from the host;
# the few header-only host libraries are taken in explicitly (cmake/CrossHeaders.cmake).
set(CMAKE_FIND_ROOT_PATH /usr/${EASELRY_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
