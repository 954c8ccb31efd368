# vonta_add_test(<name> SOURCES <files...> [LIBS <libs...>])
# One GoogleTest executable with the paths every test may need compiled in,
# and ONNX Runtime's library named through ORT_DYLIB_PATH.
set(VONTA_TEST_MODELS_DIR "${CMAKE_BINARY_DIR}/test-models")
set(VONTA_ORT_LIBRARY "${CMAKE_SOURCE_DIR}/third_party/onnxruntime/lib/libonnxruntime.so")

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

# Every test_*.cpp of the calling folder becomes its own executable
# <prefix>_<stem>, so that one file's tests build and run by themselves.
function(vonta_add_tests_in_folder prefix)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp")
  foreach(src ${sources})
    get_filename_component(stem "${src}" NAME_WE)
    string(REGEX REPLACE "^test_" "" stem "${stem}")
    vonta_add_test(${prefix}_${stem} SOURCES "${src}" LIBS ${T_LIBS})
  endforeach()
endfunction()
