# mingw-i686.cmake - cross build for 32-bit Windows with the i686 MinGW-w64 compilers.
#
# Usage: cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
#
# The posix thread model is used (GoogleTest needs std::mutex, which GCC 12's win32 model
# lacks); CMakeLists.txt links libgcc, libstdc++ and libwinpthread statically, so the
# products import nothing but system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(RG_MINGW_TRIPLE i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${RG_MINGW_TRIPLE}-gcc-posix ${RG_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${RG_MINGW_TRIPLE}-g++-posix ${RG_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${RG_MINGW_TRIPLE}-windres)

# Headers and libraries (zlib among them) come from the MinGW-w64 sysroot only.
set(CMAKE_FIND_ROOT_PATH /usr/${RG_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
