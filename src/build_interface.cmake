# Runs the interface's build and checks that it left an entry page: the executable never carries an
# interface that did not build.
if(NOT EXISTS ${UI_DIR}/node_modules)
  message(FATAL_ERROR "ui/node_modules is missing: run scripts/setup (npm ci in ui/) before building.")
endif()
file(REMOVE_RECURSE ${UI_DIR}/dist)
execute_process(COMMAND ${NPM} run build WORKING_DIRECTORY ${UI_DIR} RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "The interface's build (npm run build in ui/) failed.")
endif()
if(NOT EXISTS ${UI_DIR}/dist/index.html)
  message(FATAL_ERROR "The interface's build left no ui/dist/index.html.")
endif()
file(TOUCH ${STAMP})
