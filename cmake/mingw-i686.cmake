# mingw-i686.cmake - cross build for 32-bit Windows with the i686 MinGW-w64 compilers.
#
# Usage: cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
#
# The win32 thread model is used: it needs no libwinpthread, and together with the static
# libgcc and libstdc++ of CMakeLists.txt the products import nothing but system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(RG_MINGW_TRIPLE i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${RG_MINGW_TRIPLE}-gcc-win32 ${RG_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${RG_MINGW_TRIPLE}-g++-win32 ${RG_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${RG_MINGW_TRIPLE}-windres)

# Headers and libraries (zlib among them) come from the MinGW-w64 sysroot only.
set(CMAKE_FIND_ROOT_PATH /usr/${RG_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
