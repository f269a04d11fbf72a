# Installs the CMake package of the programs (find_package(conctest CONFIG)): the imported
# executables of the export set conctestTargets, which conctest/, suite/, isolation/, explore/, stress/ and
# refserver/ fill, and add_conctest_suite. The package finds the programs relative to its own installed place, so it
# holds for any `cmake --install --prefix` and for a tree moved after installing.
include(CMakePackageConfigHelpers)

set(CONCTEST_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/conctest)
install(EXPORT conctestTargets NAMESPACE conctest:: DESTINATION ${CONCTEST_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/conctestConfig.cmake.in
  ${PROJECT_BINARY_DIR}/conctestConfig.cmake
  INSTALL_DESTINATION ${CONCTEST_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/conctestConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/conctestConfig.cmake
              ${PROJECT_BINARY_DIR}/conctestConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/conctest_suite.cmake
        DESTINATION ${CONCTEST_PACKAGE_DIR})
