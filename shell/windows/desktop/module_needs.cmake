# Writes the linker options that make a program link every function of ours the desktop module
# calls: one "-u <symbol>" per undefined symbol of the module in the quorvanel namespace. Without
# them a program would leave out what only the module uses, and the module would fail to load.
# Usage: cmake -DMODULE=<module> -DNM=<nm> -DOUTPUT=<file> -P module_needs.cmake
execute_process(COMMAND ${NM} -D --undefined-only --format=posix ${MODULE}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not list the symbols of ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(options "")
foreach(line ${lines})
  string(REGEX MATCH "^[^ ]+" symbol "${line}")
  if(symbol MATCHES "9quorvanel")
    string(APPEND options "-u ${symbol}\n")
  endif()
endforeach()
file(WRITE ${OUTPUT} "${options}")
