# Helpers that keep the per-folder CMake files short: a library is every .cpp in its folder
# (new files need no CMake edit), a test binary is every .cpp in its test folder.

# A library is compiled once, into the object library `<name>Objects`; the shared library `<name>`
# is made of those objects. Everything is built with hidden visibility: the shared library exports
# only what its headers mark with the library's export macro (`PLINTH_EXPORT` and so on). The
# objects define MW_INSIDE_<NAME>, which the library's internal headers require.
function(mw_add_library name)
  cmake_parse_arguments(ARG "" "" "DIRECTORIES;LINK;PRIVATE_LINK;INCLUDE" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRECTORIES)
    file(GLOB dir_sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/internal/*.cpp")
    list(APPEND sources ${dir_sources})
  endforeach()
  list(TRANSFORM ARG_LINK APPEND Objects OUTPUT_VARIABLE link_objects)
  string(TOUPPER "${name}" upper)
  add_library(${name}Objects OBJECT ${sources})
  target_include_directories(${name}Objects PUBLIC ${ARG_INCLUDE})
  target_compile_definitions(${name}Objects PRIVATE MW_INSIDE_${upper})
  target_link_libraries(${name}Objects PUBLIC ${link_objects} PRIVATE ${ARG_PRIVATE_LINK})

  add_library(${name} SHARED $<TARGET_OBJECTS:${name}Objects>)
  # Installed, the public headers sit under include/MWAccess (cmake/MWInstall.cmake).
  foreach(dir IN LISTS ARG_INCLUDE)
    target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${dir}>)
  endforeach()
  target_include_directories(${name} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/MWAccess>)
  target_compile_features(${name} PUBLIC cxx_std_20)
  target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE ${ARG_PRIVATE_LINK})
  mw_refuse_undefined_symbols(${name})
  # Versioned as packages expect: libX.so.MAJOR.MINOR.PATCH with the SONAME libX.so.MAJOR.MINOR,
  # the part of the version within which the interface stays compatible (cmake/MWInstall.cmake).
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX MW_LIBRARY_LINK "${ARG_LINK}"
                        VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  set_property(GLOBAL APPEND PROPERTY MW_LIBRARIES ${name})
endfunction()

# A library or bundle that uses a symbol that no library it links exports fails to link, instead
# of failing when it is loaded. (Not in the sanitizer builds, whose run-time symbols the program
# brings.)
function(mw_refuse_undefined_symbols target)
  if(NOT MW_SANITIZE AND NOT MW_THREAD_SANITIZE AND NOT MW_FUZZ)
    target_link_options(${target} PRIVATE LINKER:--no-undefined)
  endif()
endfunction()

# Links the objects of the libraries LIBS, and of every library they build on, into `target`: the
# program then holds its own copy of the libraries, internals included, and may include their
# internal headers. Such a program must load no bundle: a bundle links the shared libraries, and
# a second copy of Plinth's registries in one process would split it.
function(mw_link_library_objects target)
  set(pending ${ARGN})
  set(closure)
  while(pending)
    list(POP_FRONT pending library)
    if(NOT library IN_LIST closure)
      list(APPEND closure ${library})
      get_target_property(below ${library} MW_LIBRARY_LINK)
      if(below)
        list(APPEND pending ${below})
      endif()
    endif()
  endwhile()
  foreach(library IN LISTS closure)
    string(TOUPPER "${library}" upper)
    target_link_libraries(${target} PRIVATE ${library}Objects)
    target_compile_definitions(${target} PRIVATE MW_INSIDE_${upper})
  endforeach()
endfunction()

# A test binary: every .cpp of DIRECTORY. It links the objects of the libraries in LINK (see
# mw_link_library_objects), so that it tests internals that the shared libraries do not export;
# with SHARED it links the shared libraries instead, as a program and its bundles do.
function(mw_add_test_binary name)
  cmake_parse_arguments(ARG "SHARED" "DIRECTORY" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${ARG_DIRECTORY}/*.cpp")
  add_executable(${name} ${sources})
  if(ARG_SHARED)
    target_link_libraries(${name} PRIVATE ${ARG_LINK})
  else()
    mw_link_library_objects(${name} ${ARG_LINK})
  endif()
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    MW_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}/tests"
    MW_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS unit)
endfunction()

# A bundle: `<DESTINATION>/<name>.framework/` holding the code as `<name>.so`, the info
# dictionary as `Resources/Info-Linux.plist` and the resources (files or directories) in
# `Resources/`. DESTINATION defaults to the build tree's library Frameworks folder, where the
# run time finds bundles without installing. DIRECTORY_NAME names the bundle directory otherwise
# (a login panel is "LoginPanel.bundle"); the code is then named after it. A bundle without
# SOURCES has no code: its target only copies the info dictionary and the resources.
#
#   mw_add_bundle(SQLiteMWAdaptor SOURCES ... LINK MWAccess INFO Info.plist RESOURCES ...)
function(mw_add_bundle name)
  cmake_parse_arguments(ARG "" "INFO;DESTINATION;DIRECTORY_NAME" "SOURCES;LINK;RESOURCES" ${ARGN})
  if(NOT ARG_DESTINATION)
    set(ARG_DESTINATION "${MW_BUILD_LIBRARY_DIRECTORY}/Frameworks")
  endif()
  if(NOT ARG_DIRECTORY_NAME)
    set(ARG_DIRECTORY_NAME "${name}.framework")
  endif()
  get_filename_component(codeName "${ARG_DIRECTORY_NAME}" NAME_WE)
  set(bundle "${ARG_DESTINATION}/${ARG_DIRECTORY_NAME}")
  if(ARG_SOURCES)
    add_library(${name} MODULE ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LINK})
    mw_refuse_undefined_symbols(${name})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME "${codeName}"
                          LIBRARY_OUTPUT_DIRECTORY "${bundle}")
    set_property(GLOBAL APPEND PROPERTY MW_BUNDLES ${name})
  else()
    add_custom_target(${name})
  endif()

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
  set_target_properties(${name} PROPERTIES MW_BUNDLE_DIRECTORY "${bundle}")
endfunction()
