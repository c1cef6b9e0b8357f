# Cross-compiling for 32-bit ARM Linux with hardware floating point
# (Raspberry Pi OS 32-bit, Debian's armhf) with Debian's
# g++-arm-linux-gnueabihf:
#   cmake -S . -B build/cross/arm-linux-gnueabihf \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
