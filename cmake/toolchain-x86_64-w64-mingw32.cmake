# Cross-compiling for 64-bit Windows with Debian's g++-mingw-w64-x86-64:
#   cmake -S . -B build/cross/x86_64-w64-mingw32 \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake \
#         -DPD_INCLUDE_DIR=<Windows Pd>/include -DPD_LIBRARY=<Windows Pd>/bin/pd.lib
# (scripts/build.sh does this with the Windows Pds it builds; see README).
# The win32 thread model's compiler: the module then needs no threads DLL.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
