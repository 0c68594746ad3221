# Every library of the tree sees exactly the headers of the libraries it links, and no others: its
# headers are linked one by one into an include root of its own in the build tree, at their paths
# from the project's root ("models/db/sqlite.hpp"), and that root is its only include path. An
# include of a library the target does not link, or of a higher layer, then fails to build.

# quorvanel_headers(<target> <INTERFACE|PUBLIC> <header>...): the target's include root, holding the
# given headers.
function(quorvanel_headers target scope)
  quorvanel_header_root(${target} ${scope} ${PROJECT_BINARY_DIR}/include/${target} ${ARGN})
endfunction()

# quorvanel_header_root(<target> <scope> <root> <header>...): the same, in the given root.
function(quorvanel_header_root target scope root)
  file(REMOVE_RECURSE ${root})
  foreach(header ${ARGN})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${header})
    get_filename_component(folder ${root}/${relative} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${header} ${root}/${relative} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# quorvanel_library(<target> [EXCLUDE <header>...] [INTERNAL <folder>]): a static library of the .cpp
# files under the current folder, with the folder's headers (less the excluded ones, which belong to
# another target) as its include root. The headers under an INTERNAL folder go to a second root that
# only the library's own sources see. The files under an APART folder (relative to this one)
# belong to a library of their own and are left out.
function(quorvanel_library target)
  cmake_parse_arguments(LIB "" "INTERNAL" "EXCLUDE;APART" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
  foreach(apart ${LIB_APART})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${apart}/")
    list(FILTER headers EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${apart}/")
  endforeach()
  foreach(excluded ${LIB_EXCLUDE})
    list(REMOVE_ITEM headers ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${target} STATIC ${sources})
  if(LIB_INTERNAL)
    file(GLOB_RECURSE internal CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${LIB_INTERNAL}/*.hpp)
    list(REMOVE_ITEM headers ${internal})
    quorvanel_header_root(${target} PRIVATE ${PROJECT_BINARY_DIR}/include/${target}.internal ${internal})
  endif()
  quorvanel_headers(${target} PUBLIC ${headers})
  target_link_libraries(${target} PRIVATE quorvanel_warnings)
endfunction()
