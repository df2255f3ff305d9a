# The status records' layout as the C compiler sees it, for the bindings'
# suites: wirelane_record_layout(TARGET OUTPUT) writes a C program from the
# records' fields as wirelane_types.h (which wirelane.h includes) declares them (read here, so a field renamed,
# added or moved there changes the program), builds it as TARGET and has it
# write OUTPUT, one line per record and field:
#   record NAME SIZE
#   field RECORD NAME OFFSET SIZE
function(wirelane_record_layout target output)
  set(header ${PROJECT_SOURCE_DIR}/wirelane/include/wirelane_types.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  file(READ ${header} text)
  # Comments could hold a word followed by ';'.
  string(REGEX REPLACE "/\\*[^*]*\\*+([^/*][^*]*\\*+)*/" "" text "${text}")
  set(lines)
  foreach(record ParsedStatusV0 ParsedStatusV1 ParsedStatusV2)
    if(NOT text MATCHES "typedef struct ${record} {([^}]*)} ${record};")
      message(FATAL_ERROR "wirelane_types.h declares no record ${record}")
    endif()
    # ';' separates CMake's list items: each declaration ends in '@' instead.
    string(REPLACE ";" "@" body "${CMAKE_MATCH_1}")
    string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*(\\[[0-9]+\\])?@" declarations "${body}")
    if(NOT declarations)
      message(FATAL_ERROR "wirelane_types.h: no fields found in ${record}")
    endif()
    string(APPEND lines "    printf(\"record ${record} %u\\n\", (unsigned)sizeof(${record}));\n")
    foreach(declaration IN LISTS declarations)
      string(REGEX REPLACE "(\\[[0-9]+\\])?@$" "" field "${declaration}")
      string(APPEND lines "    printf(\"field ${record} ${field} %u %u\\n\", (unsigned)offsetof(${record}, ${field}),\n"
                          "           (unsigned)sizeof(((${record}*)0)->${field}));\n")
    endforeach()
  endforeach()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}.c)
  file(CONFIGURE OUTPUT ${source} CONTENT "/* Written by cmake/RecordLayout.cmake from wirelane_types.h. */
#include <stddef.h>
#include <stdio.h>

#include \"wirelane.h\"

int main(void) {
${lines}    return 0;
}
" @ONLY)
  add_executable(${target} ${source})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/wirelane/include)
  add_custom_command(OUTPUT ${output} COMMAND ${target} > ${output} DEPENDS ${target}
    COMMENT "Writing the status records' layout")
  add_custom_target(${target}_file ALL DEPENDS ${output})
endfunction()
