# Cross-building for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu, against the arm64
# libraries that tools/test-arm64 unpacks into BONEYARD_SYSROOT (the C library and the C++
# library come with the cross compiler). Programs built here run under qemu-aarch64, which is
# also how CTest and the tests that start the program run them (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

if(NOT BONEYARD_SYSROOT)
  set(BONEYARD_SYSROOT "$ENV{BONEYARD_SYSROOT}")
endif()
if(NOT IS_DIRECTORY "${BONEYARD_SYSROOT}/usr/lib/aarch64-linux-gnu")
  message(FATAL_ERROR "BONEYARD_SYSROOT (${BONEYARD_SYSROOT}) holds no arm64 libraries: tools/test-arm64 makes it")
endif()
# try_compile projects read this file again and need the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BONEYARD_SYSROOT)
set(CMAKE_SYSROOT "${BONEYARD_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH "${BONEYARD_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The libraries' own dependencies (X11, PulseAudio, ...) are found at link time in the sysroot.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${BONEYARD_SYSROOT}/usr/lib/aarch64-linux-gnu -Wl,-rpath-link,${BONEYARD_SYSROOT}/lib/aarch64-linux-gnu")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")

set(ENV{PKG_CONFIG_SYSROOT_DIR} "${BONEYARD_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR} "${BONEYARD_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${BONEYARD_SYSROOT}/usr/share/pkgconfig")

find_program(BONEYARD_QEMU qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${BONEYARD_QEMU};-L;${BONEYARD_SYSROOT}")
