# vonta_add_test(<name> SOURCES <files...> [LIBS <libs...>])
# One GoogleTest executable with the paths every test may need compiled in,
# and ONNX Runtime's library named through ORT_DYLIB_PATH.
set(VONTA_TEST_MODELS_DIR "${CMAKE_BINARY_DIR}/test-models")
if(WIN32)
  # Microsoft's Windows build (1.29.0), which runs under Wine with no other files.
  set(VONTA_ORT_LIBRARY "${CMAKE_SOURCE_DIR}/third_party/onnxruntime/win64/onnxruntime.dll")
else()
  set(VONTA_ORT_LIBRARY "${CMAKE_SOURCE_DIR}/third_party/onnxruntime/lib/libonnxruntime.so")
endif()

function(vonta_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE vonta_core ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  target_compile_definitions(${name} PRIVATE
    VONTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VONTA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    VONTA_TEST_MODELS_DIR="${VONTA_TEST_MODELS_DIR}"
    VONTA_ORT_LIBRARY="${VONTA_ORT_LIBRARY}")
  if(TARGET vonta_test_models)
    add_dependencies(${name} vonta_test_models)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ORT_DYLIB_PATH=${VONTA_ORT_LIBRARY}")
endfunction()

# Sets <out> when the test source, or a header of the tests that it includes,
# uses POSIX interfaces that have no Windows counterpart (fork, waitpid,
# mkdtemp, shell-script stand-ins): such tests stay Linux-only.
function(vonta_uses_posix src out)
  set(pattern "#include <(sys/wait|unistd|spawn|poll|dlfcn|sys/stat)\\.h>|mkdtemp|setenv\\(")
  file(READ "${src}" text)
  get_filename_component(dir "${src}" DIRECTORY)
  string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${text}")
  foreach(inc ${includes})
    string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" name "${inc}")
    foreach(base "${dir}" "${CMAKE_SOURCE_DIR}/tests")
      if(EXISTS "${base}/${name}")
        file(READ "${base}/${name}" more)
        string(APPEND text "${more}")
        break()
      endif()
    endforeach()
  endforeach()
  if(text MATCHES "${pattern}")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Every test_*.cpp of the calling folder becomes its own executable
# <prefix>_<stem>, so that one file's tests build and run by themselves.
function(vonta_add_tests_in_folder prefix)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp")
  foreach(src ${sources})
    if(WIN32)
      vonta_uses_posix("${src}" posix)
      if(posix)
        message(STATUS "Windows build: ${src} relies on the POSIX layer; not built")
        continue()
      endif()
    endif()
    get_filename_component(stem "${src}" NAME_WE)
    string(REGEX REPLACE "^test_" "" stem "${stem}")
    vonta_add_test(${prefix}_${stem} SOURCES "${src}" LIBS ${T_LIBS})
  endforeach()
endfunction()
