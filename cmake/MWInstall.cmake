# What `cmake --install` puts under the prefix:
#
#   lib/                         libPlinth.so, libMWControl.so, libMWAccess.so
#   include/MWAccess/            the public headers, by folder (plinth/, control/, access/, model/,
#                                adaptor/, sql/, database/)
#   bin/mwtool
#   TarnLibrary/Frameworks/      the adaptor bundles, where the installed libraries look for them
#   lib/cmake/MWAccess/          the CMake package: find_package(MWAccess) gives MWAccess::Plinth,
#                                MWAccess::MWControl and MWAccess::MWAccess
#   lib/pkgconfig/               Plinth.pc, MWControl.pc, MWAccess.pc
#   share/MWAccess/examples/     the example model and program
#
# Installed programs, libraries and bundles find the libraries relative to themselves ($ORIGIN),
# so a prefix can be installed anywhere.
include(CMakePackageConfigHelpers)

set(MW_INSTALLED_LIBRARIES Plinth MWControl MWAccess)
set(MW_PACKAGE_DIRECTORY ${CMAKE_INSTALL_LIBDIR}/cmake/MWAccess)

# An install from a build that made only part of what it installs (./run demo builds mwtool and
# the SQLite adaptor only) stops before it writes anything, and says what to build. Targets left
# out by the build options are not expected.
set(built_files)
foreach(target IN LISTS MW_INSTALLED_LIBRARIES ITEMS mwtool SQLiteMWAdaptor PostgreSQLMWAdaptor)
  string(APPEND built_files "$<$<TARGET_EXISTS:${target}>:\"$<TARGET_FILE:${target}>\" >")
endforeach()
install(CODE "
  foreach(file ${built_files})
    if(NOT EXISTS \"\${file}\")
      message(FATAL_ERROR \"\${file} is not built; build everything first: cmake --build ${CMAKE_BINARY_DIR}\")
    endif()
  endforeach()")

foreach(library IN LISTS MW_INSTALLED_LIBRARIES)
  set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
endforeach()
install(TARGETS ${MW_INSTALLED_LIBRARIES} EXPORT MWAccessTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT MWAccessTargets NAMESPACE MWAccess:: DESTINATION ${MW_PACKAGE_DIRECTORY})

# Public headers: every header of a library folder except its internal/ ones.
foreach(folder platform/plinth platform/control access model adaptor sql database)
  get_filename_component(name ${folder} NAME)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/MWAccess/${name})
endforeach()

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/install/MWAccessConfig.cmake.in
  ${CMAKE_BINARY_DIR}/install/MWAccessConfig.cmake INSTALL_DESTINATION ${MW_PACKAGE_DIRECTORY})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/install/MWAccessConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/install/MWAccessConfig.cmake ${CMAKE_BINARY_DIR}/install/MWAccessConfigVersion.cmake
  DESTINATION ${MW_PACKAGE_DIRECTORY})

# pkg-config: one file per library, each requiring the one below; the prefix is found from the
# file's own place.
file(RELATIVE_PATH MW_PC_UP /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
set(MW_PC_Plinth_REQUIRES "")
set(MW_PC_MWControl_REQUIRES "Plinth")
set(MW_PC_MWAccess_REQUIRES "MWControl")
foreach(library IN LISTS MW_INSTALLED_LIBRARIES)
  set(MW_PC_NAME ${library})
  set(MW_PC_REQUIRES ${MW_PC_${library}_REQUIRES})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/install/MWLibrary.pc.in ${CMAKE_BINARY_DIR}/install/${library}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/install/${library}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/MWAccess/examples
  PATTERN .gitignore EXCLUDE PATTERN *.sqlite EXCLUDE)

# mw_install_bundle(TARGET): installs a bundle made by mw_add_bundle into the installed library
# directory's Frameworks/, its code with an RPATH to the installed libraries.
function(mw_install_bundle target)
  get_target_property(bundle ${target} MW_BUNDLE_DIRECTORY)
  get_filename_component(directoryName ${bundle} NAME)
  set(destination TarnLibrary/Frameworks/${directoryName})
  file(RELATIVE_PATH up /${destination} /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${up}")
  install(TARGETS ${target} LIBRARY DESTINATION ${destination})
  install(DIRECTORY ${bundle}/Resources DESTINATION ${destination})
endfunction()
