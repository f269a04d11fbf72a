# Installs what lets other builds find the installed dbclient: the CMake package
# (find_package(dbclient CONFIG) gives dbclient::dbclient) and the pkg-config file. Both locate the
# library and header relative to their own installed place, so they hold for whatever prefix is
# given to `cmake --install --prefix`, and for a tree moved after installing.
include(CMakePackageConfigHelpers)

set(DBCLIENT_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/dbclient)
install(EXPORT dbclientTargets NAMESPACE dbclient:: DESTINATION ${DBCLIENT_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/dbclientConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/dbclientConfig.cmake
  INSTALL_DESTINATION ${DBCLIENT_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/dbclientConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dbclientConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/dbclientConfigVersion.cmake
        DESTINATION ${DBCLIENT_PACKAGE_DIR})

# The .pc file finds the prefix from its own directory (${pcfiledir}): the path from
# LIBDIR/pkgconfig back up to the prefix is worked out here, on relative directories only.
# Directories given as absolute paths stay absolute; such a tree cannot be moved.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(DBCLIENT_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH DBCLIENT_PC_UP "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" DBCLIENT_PC_UP "${DBCLIENT_PC_UP}")
  set(DBCLIENT_PC_PREFIX "\${pcfiledir}/${DBCLIENT_PC_UP}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(DBCLIENT_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(DBCLIENT_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/dbclient.pc.in ${CMAKE_CURRENT_BINARY_DIR}/dbclient.pc
  @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dbclient.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
