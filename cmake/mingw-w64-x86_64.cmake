# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix threads: std::thread and
# std::mutex come from winpthreads, as the prebuilt Qt was built).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DZELM_WINDOWS_QT=<qt prefix> ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)

# The Qt prefix is handed down to try_compile projects too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZELM_WINDOWS_QT)
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
if(ZELM_WINDOWS_QT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${ZELM_WINDOWS_QT})
  list(APPEND CMAKE_PREFIX_PATH ${ZELM_WINDOWS_QT})
endif()
# Host programs (moc, rcc, uic come from the Linux Qt), target libraries and headers.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(NOT DEFINED QT_HOST_PATH)
  set(QT_HOST_PATH /usr)
endif()
if(NOT DEFINED QT_HOST_PATH_CMAKE_DIR)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
