# Cross-compiling for 64-bit ARM Linux (Raspberry Pi 3/4/5 with a 64-bit
# system, other arm64 boards) with Debian's g++-aarch64-linux-gnu:
#   cmake -S . -B build/cross/aarch64-linux-gnu \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
