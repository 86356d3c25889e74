# The operations that the Java binding tables (java/bindings/*.bindings) mark byname are registered
# for calls by name from a source that the build writes per library, never by hand (see
# plinth/BXBoundOperation.h). The library's registration function calls the source's
# internal::<library>RegisterBoundOperations().
find_package(Python3 COMPONENTS Interpreter REQUIRED)

# mw_add_bound_operations(LIBRARY HEADER header PREFIX prefix TABLES name... [DIRECTORIES dir...]):
# the marked entries of the classes whose native class name begins with PREFIX, from the tables
# named, registered in LIBRARY, whose HEADER declares those classes, or whose folders DIRECTORIES
# (below the source tree, which is where their includes are named from) hold a header named after
# the class.
function(mw_add_bound_operations library)
  cmake_parse_arguments(ARG "" "HEADER;PREFIX" "TABLES;DIRECTORIES" ${ARGN})
  set(bindings ${CMAKE_SOURCE_DIR}/java/bindings)
  list(TRANSFORM ARG_TABLES REPLACE ".+" "${bindings}/\\0.bindings" OUTPUT_VARIABLE tables)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${library}BoundOperations.cpp)
  set(search)
  if(ARG_DIRECTORIES)
    list(TRANSFORM ARG_DIRECTORIES PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE folders)
    set(search --include-root ${CMAKE_SOURCE_DIR} --search ${folders})
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${Python3_EXECUTABLE} ${bindings}/generate_registration.py --library ${library}
            --header ${ARG_HEADER} --prefix ${ARG_PREFIX} ${search} --output ${output} ${tables}
    DEPENDS ${bindings}/generate_registration.py ${bindings}/bindings_table.py ${tables}
    COMMENT "Writing the by-name registration of ${library}'s bound operations"
    VERBATIM)
  target_sources(${library}Objects PRIVATE ${output})
endfunction()
