# vonta_add_test(<name> SOURCES <files...> [LIBS <libs...>])
# One GoogleTest executable with the paths every test may need compiled in,
# and ONNX Runtime's library named through ORT_DYLIB_PATH. It links only the
# libraries it names, so that a test sees no part of src/ it did not ask for.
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
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  target_compile_definitions(${name} PRIVATE
    VONTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VONTA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    VONTA_TEST_MODELS_DIR="${VONTA_TEST_MODELS_DIR}"
    VONTA_ORT_LIBRARY="${VONTA_ORT_LIBRARY}")
  add_dependencies(${name} vonta_test_models)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ORT_DYLIB_PATH=${VONTA_ORT_LIBRARY}")
endfunction()

# Every test_*.cpp of the calling folder becomes its own executable
# <prefix>_<stem>, so that one file's tests build and run by themselves.
#   LAYER        the library of the folder's layer of src/. Each test links all
#                of it, not only what the test calls, with nothing but what the
#                layer itself links: a call from the layer to one it may not
#                use then fails to link in every test of the folder.
#   LIBS         further libraries that each test links: a layer below, or a
#                test's own (a layer above must not be one)
#   DEFINITIONS  compile definitions that each test gets
#   DEPENDS      targets that are built before each test
#   WINDOWS      the stems that the Windows build makes too; the others rely on
#                POSIX interfaces that have no Windows counterpart (fork,
#                waitpid, mkdtemp, setenv, shell-script stand-ins)
function(vonta_add_tests_in_folder prefix)
  cmake_parse_arguments(T "" "LAYER" "LIBS;DEFINITIONS;DEPENDS;WINDOWS" ${ARGN})
  if(NOT T_LAYER)
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: vonta_add_tests_in_folder needs the LAYER its tests belong to")
  endif()
  foreach(stem ${T_WINDOWS})
    if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/test_${stem}.cpp")
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR} has no test_${stem}.cpp for the Windows build")
    endif()
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp")
  foreach(src ${sources})
    get_filename_component(stem "${src}" NAME_WE)
    string(REGEX REPLACE "^test_" "" stem "${stem}")
    if(WIN32 AND NOT stem IN_LIST T_WINDOWS)
      continue()
    endif()
    set(name ${prefix}_${stem})
    vonta_add_test(${name} SOURCES "${src}" LIBS ${T_LAYER} ${T_LIBS})
    set_property(TARGET ${name} PROPERTY LINK_LIBRARY_OVERRIDE_${T_LAYER} WHOLE_ARCHIVE)
    if(T_DEFINITIONS)
      target_compile_definitions(${name} PRIVATE ${T_DEFINITIONS})
    endif()
    if(T_DEPENDS)
      add_dependencies(${name} ${T_DEPENDS})
    endif()
  endforeach()
endfunction()
