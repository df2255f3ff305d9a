# GoogleTest for both builds. Natively the installed package is used; for the
# Windows build it is compiled from the sources Debian's googletest ships.
if(WIN32)
  set(WIRELANE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${WIRELANE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # The sources define the GTest:: aliases themselves.
else()
  find_package(GTest REQUIRED)
  find_package(Threads REQUIRED)
endif()

# Each test's loopback block and device names: wirelane_test_address().
include(${CMAKE_CURRENT_LIST_DIR}/TestAddresses.cmake)

# wirelane_add_test(NAME name SOURCES ... LIBS ...): one test binary, one ctest entry.
function(wirelane_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(WIN32)
    # Under Wine through user-mode emulation every program start takes minutes.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 6")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()
