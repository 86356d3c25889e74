# Helpers that keep the per-folder CMake files short: a library is every .cpp in its folder
# (new files need no CMake edit), a test binary is every .cpp in its test folder.

function(mw_add_library name)
  cmake_parse_arguments(ARG "" "" "DIRECTORIES;LINK;PRIVATE_LINK;INCLUDE" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRECTORIES)
    file(GLOB dir_sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/internal/*.cpp")
    list(APPEND sources ${dir_sources})
  endforeach()
  add_library(${name} SHARED ${sources})
  target_include_directories(${name} PUBLIC ${ARG_INCLUDE})
  target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE ${ARG_PRIVATE_LINK})
endfunction()

function(mw_add_test_binary name)
  cmake_parse_arguments(ARG "" "" "DIRECTORY;LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${ARG_DIRECTORY}/*.cpp")
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    MW_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}/tests"
    MW_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endfunction()
