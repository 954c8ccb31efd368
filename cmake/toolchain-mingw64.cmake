# Cross-builds the Windows x86-64 programs with Debian's mingw-w64 (GCC, posix
# thread model). The C++ and GCC run times are linked statically so that the
# programs need no DLL beyond the system's and ONNX Runtime's.
#
# VONTA_WIN64_PREFIX names the folder that holds the Windows builds of the
# compression libraries (made by scripts/setup-windows.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT VONTA_WIN64_PREFIX AND DEFINED ENV{VONTA_WIN64_PREFIX})
  set(VONTA_WIN64_PREFIX "$ENV{VONTA_WIN64_PREFIX}")
endif()
set(VONTA_WIN64_PREFIX "${VONTA_WIN64_PREFIX}" CACHE PATH "Windows builds of the compression libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VONTA_WIN64_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${VONTA_WIN64_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives before import libraries: zlib would otherwise need zlib1.dll.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a .lib)

# pkg-config must see only the Windows libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${VONTA_WIN64_PREFIX}/lib/pkgconfig:/usr/${_triple}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Unicode Win32 entry points (CreateProcessW, LoadLibraryW, ...) by default.
# ONNX Runtime's headers go in as system headers: included with -I, their
# annotation macros clash with mingw's (an -I of the same folder is then ignored).
get_filename_component(_ort_include "${CMAKE_CURRENT_LIST_DIR}/../third_party/onnxruntime/include" ABSOLUTE)
set(CMAKE_C_FLAGS_INIT "-DUNICODE -D_UNICODE -isystem ${_ort_include}")
# GCC 12 reports a false -Wrestrict inside libstdc++ for "text" + std::string
# at -O2 (GCC bug 105329); it points at no fault of ours.
set(CMAKE_CXX_FLAGS_INIT "-DUNICODE -D_UNICODE -isystem ${_ort_include} -Wno-restrict")

# The folder fixed at build time where both programs look for
# "onnxruntime.dll" last: development builds run under Wine, where the build
# machine's root is drive Z:, and the Windows library lies in third_party.
get_filename_component(_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(VONTA_BUILD_PROJECT_DIR "Z:${_root}/third_party/onnxruntime/win64" CACHE PATH
  "Folder that holds ONNX Runtime's library for development builds")

# Tests run through Wine; the test scripts set WINEPREFIX and WINEDEBUG.
find_program(VONTA_WINE NAMES wine wine64)
if(VONTA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${VONTA_WINE}")
endif()
