# Cross-compiling for 32-bit ARM Linux with hardware floating point
# (Raspberry Pi OS 32-bit, Debian's armhf) with Debian's
# g++-arm-linux-gnueabihf:
#   cmake -S . -B build/cross/arm-linux-gnueabihf \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm-linux-gnueabihf.cmake
#
# The code is compiled for ARMv6 with VFPv2 in ARM mode (no NEON, no
# Thumb-2), which every ARMv7 and ARMv8 in 32-bit mode also runs: one
# module serves a Raspberry Pi 1 or Zero (ARM1176, whose Raspberry Pi OS
# Pd reports armv6) and every later Pi. Debian's compiler targets ARMv7 by
# default, and so are its start-up files (crti.o, crtbeginS.o, crtendS.o,
# crtn.o: Thumb-2 code that runs when the module loads and unloads), so the
# Pd modules are linked without them (-nostartfiles): the library needs
# none of what they do (no static destructors, no C++ exceptions), and the
# helpers it calls (64-bit division and conversions) come from the
# system's libgcc_s at load time, which on a Pi is built for ARMv6.
# (-Wno-psabi: GCC's note that std::vector's argument passing changed in
# GCC 7.1 concerns code built by older compilers; everything here is
# built by this one.)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_CXX_FLAGS_INIT "-march=armv6 -mfpu=vfp -marm -mfloat-abi=hard -Wno-psabi")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-nostartfiles")
set(QOR_ARMV6 ON CACHE BOOL "The modules also run on ARMv6 (packaged for deken's armv6 too)")
