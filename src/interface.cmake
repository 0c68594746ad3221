# The interface in ui/: built with its own `npm run build` whenever its sources change, and every file
# of ui/dist packed into the executable (the library `quorvanel_interface_table`).
set(ui_dir ${PROJECT_SOURCE_DIR}/ui)
if(EXISTS ${ui_dir}/package.json)
  find_program(NPM npm)
  if(NOT NPM)
    message(FATAL_ERROR "The interface in ui/ is built with Node and npm, and npm was not found: run scripts/setup.")
  endif()
  file(GLOB_RECURSE ui_sources CONFIGURE_DEPENDS ${ui_dir}/src/* ${ui_dir}/public/* ${ui_dir}/*.json
    ${ui_dir}/*.html ${ui_dir}/*.ts ${ui_dir}/*.js ${ui_dir}/*.mjs)
  set(ui_stamp ${CMAKE_CURRENT_BINARY_DIR}/interface_built.stamp)
  add_custom_command(
    OUTPUT ${ui_stamp}
    COMMAND ${CMAKE_COMMAND} -DUI_DIR=${ui_dir} -DNPM=${NPM} -DSTAMP=${ui_stamp}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/build_interface.cmake
    DEPENDS ${ui_sources} ${CMAKE_CURRENT_SOURCE_DIR}/build_interface.cmake
    COMMENT "Building the interface (npm run build in ui/)"
    USES_TERMINAL)
  pack_interface(quorvanel_interface_table ${ui_dir}/dist quorvanel::app::embedded_interface DEPENDS ${ui_stamp})
else()
  # Until the interface lands the executable carries an empty table: every page request answers 404.
  message(STATUS "ui/package.json not found: the interface is not built and the executable carries no interface")
  set(no_interface ${CMAKE_CURRENT_BINARY_DIR}/no_interface)
  file(MAKE_DIRECTORY ${no_interface})
  pack_interface(quorvanel_interface_table ${no_interface} quorvanel::app::embedded_interface)
endif()
