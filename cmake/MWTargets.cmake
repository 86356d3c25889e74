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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS unit)
endfunction()

# A bundle: `<DESTINATION>/<name>.framework/` holding the code as `<name>.so`, the info
# dictionary as `Resources/Info-Linux.plist` and the resources (files or directories) in
# `Resources/`. DESTINATION defaults to the build tree's library Frameworks folder, where the
# run time finds bundles without installing.
#
#   mw_add_bundle(SQLiteMWAdaptor SOURCES ... LINK MWAccess INFO Info.plist RESOURCES ...)
function(mw_add_bundle name)
  cmake_parse_arguments(ARG "" "INFO;DESTINATION" "SOURCES;LINK;RESOURCES" ${ARGN})
  if(NOT ARG_DESTINATION)
    set(ARG_DESTINATION "${MW_BUILD_LIBRARY_DIRECTORY}/Frameworks")
  endif()
  set(bundle "${ARG_DESTINATION}/${name}.framework")
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so" LIBRARY_OUTPUT_DIRECTORY "${bundle}")

  set(commands COMMAND ${CMAKE_COMMAND} -E make_directory "${bundle}/Resources")
  set(inputs)
  if(ARG_INFO)
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy "${ARG_INFO}" "${bundle}/Resources/Info-Linux.plist")
    list(APPEND inputs "${ARG_INFO}")
  endif()
  foreach(resource IN LISTS ARG_RESOURCES)
    get_filename_component(resourceName "${resource}" NAME)
    if(IS_DIRECTORY "${resource}")
      file(GLOB_RECURSE files CONFIGURE_DEPENDS "${resource}/*")
      list(APPEND inputs ${files})
      list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_directory "${resource}" "${bundle}/Resources/${resourceName}")
    else()
      list(APPEND inputs "${resource}")
      list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy "${resource}" "${bundle}/Resources/${resourceName}")
    endif()
  endforeach()
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${name}.resources.stamp")
  add_custom_command(OUTPUT "${stamp}" ${commands} COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
                     DEPENDS ${inputs} COMMENT "Copying the resources of bundle ${name}" VERBATIM)
  add_custom_target(${name}Resources DEPENDS "${stamp}")
  add_dependencies(${name} ${name}Resources)
endfunction()
