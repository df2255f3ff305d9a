# cmake --install: the SDK a POS developer builds against.
#   bin/      Wirelane.dll and wirelane.exe (Windows); the wirelane command (Linux)
#   lib/      the import library and Wirelane.def (Windows); libwirelane.so and
#             libwinsim.so, the Win32 subset it runs on (Linux)
#   WirelaneTrace.dll (bin/, Windows) or libwirelane_trace.so (lib/, Linux):
#             the trace plug-in, an external port library (docs/external-ports.md)
#   include/  wirelane.h, and wirelane_port_library.h for port libraries (both over
#             wirelane_types.h); on Linux also include/winsim/ (<windows.h> and its siblings)
#   lib/cmake/Wirelane/  the package: find_package(Wirelane) gives Wirelane::wirelane
#   share/wirelane/  the bindings' sources: dotnet/Wirelane.Net (the .csproj for
#             .NET Standard 2.0) and python (pip install share/wirelane/python);
#             on Linux lib/dotnet/Wirelane.Net.dll, built with Mono
#   Windows also: lib/Wirelane.lib (for Microsoft's linker) and bin/Wirelane.dll.debug,
#             the symbols of the stripped DLL
include(CMakePackageConfigHelpers)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/bindings/dotnet/src/ DESTINATION share/wirelane/dotnet/Wirelane.Net)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/bindings/python/ DESTINATION share/wirelane/python
        PATTERN tests EXCLUDE PATTERN __pycache__ EXCLUDE PATTERN *.egg-info EXCLUDE PATTERN build EXCLUDE
        PATTERN .gitignore EXCLUDE)

set(WIRELANE_PACKAGE_DESTINATION lib/cmake/Wirelane)

install(FILES ${PROJECT_SOURCE_DIR}/wirelane/include/wirelane.h ${PROJECT_SOURCE_DIR}/wirelane/include/wirelane_types.h
              ${PROJECT_SOURCE_DIR}/wirelane/include/wirelane_job.h
              ${PROJECT_SOURCE_DIR}/wirelane/include/wirelane_port_library.h
        DESTINATION include)
install(TARGETS wirelane_cli RUNTIME DESTINATION bin)
# The job layer is a static library, linked beside the import library.
install(TARGETS wirelane_job ARCHIVE DESTINATION lib)
if(WIN32)
  install(TARGETS wirelane RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
  install(FILES ${PROJECT_SOURCE_DIR}/wirelane/api/Wirelane.def $<TARGET_FILE_DIR:wirelane>/Wirelane.lib DESTINATION lib)
  install(FILES $<TARGET_FILE:wirelane>.debug DESTINATION bin)
  install(TARGETS wirelane_trace LIBRARY DESTINATION bin)
  set(WIRELANE_PACKAGE_PLATFORM "windows-i686")
else()
  # Installed, the library finds winsim beside it and the command finds both in ../lib.
  set_target_properties(wirelane winsim PROPERTIES INSTALL_RPATH "$ORIGIN")
  set_target_properties(wirelane_cli PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
  install(TARGETS wirelane winsim wirelane_trace LIBRARY DESTINATION lib)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/winsim/include/ DESTINATION include/winsim)
  set(WIRELANE_PACKAGE_PLATFORM "native")
endif()

# The package's config: Wirelane::wirelane (and, on Linux, Wirelane::winsim)
# as imported targets relative to wherever the package was installed. File
# names are known only at generation time: they stay generator expressions
# until file(GENERATE) writes the final config.
if(WIN32)
  set(WIRELANE_IMPORTED_TARGETS [=[
add_library(Wirelane::wirelane SHARED IMPORTED)
set_target_properties(Wirelane::wirelane PROPERTIES
  IMPORTED_LOCATION "${PACKAGE_PREFIX_DIR}/bin/$<TARGET_FILE_NAME:wirelane>"
  IMPORTED_IMPLIB "${PACKAGE_PREFIX_DIR}/lib/$<TARGET_LINKER_FILE_NAME:wirelane>"
  INTERFACE_INCLUDE_DIRECTORIES "${PACKAGE_PREFIX_DIR}/include")]=])
else()
  set(WIRELANE_IMPORTED_TARGETS [=[
add_library(Wirelane::winsim SHARED IMPORTED)
set_target_properties(Wirelane::winsim PROPERTIES
  IMPORTED_LOCATION "${PACKAGE_PREFIX_DIR}/lib/$<TARGET_FILE_NAME:winsim>"
  IMPORTED_SONAME "$<TARGET_FILE_NAME:winsim>"
  INTERFACE_INCLUDE_DIRECTORIES "${PACKAGE_PREFIX_DIR}/include/winsim")
add_library(Wirelane::wirelane SHARED IMPORTED)
set_target_properties(Wirelane::wirelane PROPERTIES
  IMPORTED_LOCATION "${PACKAGE_PREFIX_DIR}/lib/$<TARGET_FILE_NAME:wirelane>"
  IMPORTED_SONAME "$<TARGET_FILE_NAME:wirelane>"
  INTERFACE_INCLUDE_DIRECTORIES "${PACKAGE_PREFIX_DIR}/include"
  INTERFACE_LINK_LIBRARIES Wirelane::winsim)]=])
endif()
file(WRITE ${PROJECT_BINARY_DIR}/package/WirelaneConfig.cmake.in.in [=[
# Wirelane, the receipt-printer port library, as installed by cmake --install.
#
#   find_package(Wirelane)
#   target_link_libraries(app PRIVATE Wirelane::wirelane)
#
# Wirelane::wirelane  the library and <wirelane.h>. On Linux it brings
#                     Wirelane::winsim: the Win32 subset the library runs on
#                     (<windows.h>, GetLastError, FormatMessageW, ...), shared
#                     with the library, so a program reads the last error of a
#                     failed open as it does on Windows.
@PACKAGE_INIT@

set(Wirelane_PLATFORM "@WIRELANE_PACKAGE_PLATFORM@")
if(NOT TARGET Wirelane::wirelane)
@WIRELANE_IMPORTED_TARGETS@
endif()

check_required_components(Wirelane)
]=])

configure_package_config_file(${PROJECT_BINARY_DIR}/package/WirelaneConfig.cmake.in.in
  ${PROJECT_BINARY_DIR}/package/WirelaneConfig.cmake.in
  INSTALL_DESTINATION ${WIRELANE_PACKAGE_DESTINATION})
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/package/WirelaneConfig.cmake
  INPUT ${PROJECT_BINARY_DIR}/package/WirelaneConfig.cmake.in)
# The pointer size check keeps a 64-bit consumer off the 32-bit Windows package and the reverse.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/WirelaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/WirelaneConfig.cmake
  ${PROJECT_BINARY_DIR}/package/WirelaneConfigVersion.cmake
  DESTINATION ${WIRELANE_PACKAGE_DESTINATION})
