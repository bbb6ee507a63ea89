# The test code's flags and the precompiled headers of every test target.
# Included by the top-level CMakeLists before the libraries' folders: ninja
# starts the edges that are ready in the order the build file lists them, and
# every test source waits for these headers, so they come first rather than
# after the last library source.
find_package(GTest REQUIRED)
include(GoogleTest)

# Test code is compiled for a quick build rather than for speed or the
# debugger (the tests run in seconds either way; the sanitizer build keeps
# its debug information for its reports). The code under test that a test
# target compiles itself (firmware sources) is compiled as the build
# compiles it everywhere else.
if(SANITIZE)
  # AddressSanitizer stays on the test code, so that its buffers handed to
  # the code under test have guard zones; its own undefined-behaviour checks
  # would only slow its compilation by a quarter.
  set(test_code_options -O0 -fno-sanitize=undefined)
else()
  set(test_code_options -O0 -g0)
endif()
function(test_target_flags target)
  project_target_flags(${target})
  target_compile_options(${target} PRIVATE ${test_code_options})
endfunction()

# GoogleTest and the usual standard headers, parsed once for all test
# sources: every test target is built with the same flags, so one header
# serves them all (one more for the targets whose strings are GBK).
set(test_pch_headers <gtest/gtest.h> <cstdint> <string> <vector> <map> <memory> <functional> <filesystem>
  <fstream> <sstream>)
foreach(charset UTF-8 GBK)
  add_library(test_pch_${charset} STATIC ${CMAKE_CURRENT_LIST_DIR}/support/gtest_pch.cpp)
  test_target_flags(test_pch_${charset})
  target_compile_options(test_pch_${charset} PRIVATE -finput-charset=UTF-8 -fexec-charset=${charset})
  target_link_libraries(test_pch_${charset} PRIVATE GTest::gtest)
  target_precompile_headers(test_pch_${charset} PRIVATE ${test_pch_headers})
endforeach()
# The targets that link firmware modules get the modules' forced include
# (the virtual board's printf) first, so their header starts with it.
add_library(test_pch_firmware STATIC ${CMAKE_CURRENT_LIST_DIR}/support/gtest_pch.cpp)
test_target_flags(test_pch_firmware)
target_compile_options(test_pch_firmware PRIVATE -finput-charset=UTF-8 -fexec-charset=UTF-8)
target_link_libraries(test_pch_firmware PRIVATE GTest::gtest)
target_precompile_headers(test_pch_firmware PRIVATE ${FIRMWARE_STDIO_HEADER} ${test_pch_headers})
