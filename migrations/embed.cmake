# Writes a C++ source holding every migration's texts as byte arrays, so that no character (the
# carriage returns included) is changed on the way into the executable.
file(GLOB entries LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
list(SORT entries)

function(byte_array var file)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  set(${var} "${bytes}" PARENT_SCOPE)
endfunction()

set(arrays "")
set(rows "")
set(index 0)
foreach(name IN LISTS entries)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${name} OR NOT EXISTS ${SOURCE_DIR}/${name}/up.sql)
    continue()
  endif()
  byte_array(up ${SOURCE_DIR}/${name}/up.sql)
  string(APPEND arrays "constexpr char up_${index}[] = {${up}};\n")
  set(undo "std::nullopt")
  if(EXISTS ${SOURCE_DIR}/${name}/down.sql)
    byte_array(down ${SOURCE_DIR}/${name}/down.sql)
    string(APPEND arrays "constexpr char down_${index}[] = {${down}'\\0'};\n")
    set(undo "std::string_view(down_${index}, sizeof down_${index} - 1)")
  endif()
  string(APPEND rows "    {\"${name}\", std::string_view(up_${index}, sizeof up_${index}), ${undo}, true},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUTPUT}.tmp "// Generated from migrations/ at build time; do not edit.
#include \"models/db/migrations.hpp\"

namespace quorvanel::models {
namespace {
${arrays}
constexpr EmbeddedMigration migrations[] = {
${rows}};
}  // namespace

const std::span<const EmbeddedMigration> EMBEDDED_MIGRATIONS{migrations};
}  // namespace quorvanel::models
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
