# The test addresses and device names of tests/test_addresses.txt.
#   wirelane_test_address(NAME VAR): VAR is NAME's value; an unknown NAME is an error.
# Run as a script (cmake -DSOURCE_DIR=... -P TestAddresses.cmake) it checks the
# table: no name or value twice, and every 127.0.N block that the tests, the
# bindings' suites, the benchmark and the scripts write down is one of its values.
get_filename_component(wirelane_test_addresses_file ${CMAKE_CURRENT_LIST_DIR}/../tests/test_addresses.txt ABSOLUTE)

# Sets wirelane_test_address_names and wirelane_test_address_<name> in the caller.
macro(wirelane_read_test_addresses)
  file(STRINGS ${wirelane_test_addresses_file} wirelane_test_address_lines REGEX "^[^#]")
  set(wirelane_test_address_names)
  foreach(line IN LISTS wirelane_test_address_lines)
    if(NOT line MATCHES "^([a-z0-9_]+)[ \t]+([^ \t]+)[ \t]*$")
      message(FATAL_ERROR "${wirelane_test_addresses_file}: not NAME VALUE: '${line}'")
    endif()
    list(APPEND wirelane_test_address_names ${CMAKE_MATCH_1})
    set(wirelane_test_address_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endforeach()
endmacro()

function(wirelane_test_address name var)
  if(NOT DEFINED wirelane_test_address_${name})
    message(FATAL_ERROR "no test address '${name}' in ${wirelane_test_addresses_file}")
  endif()
  set(${var} ${wirelane_test_address_${name}} PARENT_SCOPE)
endfunction()

# wirelane_test_address_env(TEST VARIABLE NAME): TEST runs with VARIABLE set to NAME's value.
function(wirelane_test_address_env test variable name)
  wirelane_test_address(${name} value)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${variable}=${value})
endfunction()

wirelane_read_test_addresses()
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${wirelane_test_addresses_file})
  return()
endif()

# --- the check
cmake_minimum_required(VERSION 3.20)
set(failures)
set(values)
foreach(name IN LISTS wirelane_test_address_names)
  set(value ${wirelane_test_address_${name}})
  list(FIND values ${value} at)
  if(NOT at EQUAL -1)
    list(GET wirelane_test_address_names ${at} other)
    list(APPEND failures "'${value}' is both ${other}'s and ${name}'s")
  endif()
  list(APPEND values ${value})
endforeach()
list(REMOVE_DUPLICATES wirelane_test_address_names)
list(LENGTH wirelane_test_address_names unique)
list(LENGTH values count)
if(NOT unique EQUAL count)
  list(APPEND failures "a name stands twice")
endif()

set(blocks)
foreach(value IN LISTS values)
  if(value MATCHES "^(127\\.0\\.[0-9]+)")
    list(APPEND blocks ${CMAKE_MATCH_1})
  endif()
endforeach()
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.java ${SOURCE_DIR}/tests/*.sh
  ${SOURCE_DIR}/tests/*CMakeLists.txt ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.sh
  ${SOURCE_DIR}/scripts/*.sh ${SOURCE_DIR}/bindings/*.cs ${SOURCE_DIR}/bindings/*.py
  ${SOURCE_DIR}/bindings/*CMakeLists.txt ${SOURCE_DIR}/docs/dotnet.md ${SOURCE_DIR}/docs/python.md)
foreach(source IN LISTS sources)
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "127\\.0\\.[0-9]+")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "127\\.0\\.[0-9]+" found "${line}")
    foreach(block IN LISTS found)
      # 127.0.0.x is every machine's localhost, not a block of one use.
      if(NOT block STREQUAL "127.0.0" AND NOT block IN_LIST blocks)
        list(APPEND failures "${source}: ${block} is not in tests/test_addresses.txt")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(REMOVE_DUPLICATES failures)
  string(REPLACE ";" "\n  " failures "${failures}")
  message(FATAL_ERROR "test addresses:\n  ${failures}")
endif()
list(LENGTH values count)
list(LENGTH sources files)
message(STATUS "test addresses: ${count} entries, each value once; no other block in ${files} files")
