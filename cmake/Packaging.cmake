# Installation layout and the Debian packages (CPack's DEB generator; scripts/package
# builds them with the prefix /usr).
#
#   customs-maintenance          the programs, their man pages and /etc/maintenance.cnf
#                                (a conffile, mode 0600, the account commented out)
#   customs-maintenance-desktop  the Qt desktop module, only recommended: a server
#                                without a desktop runs the programs on the console
include(GNUInstallDirs)

# Man pages and the changelog are installed compressed, without a time stamp in the
# gzip header, so that the same sources give the same packages.
find_program(GZIP gzip REQUIRED)
set(compressed)
foreach(source man/tariffupdate.1 man/alter.1 packaging/changelog)
  get_filename_component(name ${source} NAME)
  set(target ${CMAKE_CURRENT_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(OUTPUT ${target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/compressed
    COMMAND ${GZIP} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/${source} > ${target}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND compressed ${target})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/compressed/tariffupdate.1.gz ${CMAKE_CURRENT_BINARY_DIR}/compressed/alter.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
# Each package carries the copyright and changelog Debian asks for.
foreach(component programs desktop)
  if(component STREQUAL programs)
    set(package customs-maintenance)
  else()
    set(package customs-maintenance-desktop)
  endif()
  install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/compressed/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()
# /etc/maintenance.cnf has mode 0600 on purpose (it is made to hold a password).
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME customs-maintenance COMPONENT programs)

set(MAINT_PACKAGE_MAINTAINER "Customs application maintainers <maintainers@customs-maintenance.example>"
    CACHE STRING "The Maintainer field of the Debian packages: who answers for them")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME customs-maintenance)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${MAINT_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs desktop)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
# Dependencies from the binaries themselves (dpkg-shlibdeps): libssl, libstdc++,
# libsodium for the programs; Qt for the module.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME customs-maintenance)
# Each package's description: one string (a list of several strings would be joined
# with ";"), its first line the synopsis, the rest the extended description, whose
# lines CPack indents by one space. No CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack
# would put it before each package's own first line.
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "Maintenance programs for the customs application's MySQL databases
tariffupdate brings the tariff tables of the databases baza and baza1 to the
2020 customs tariff; alter redefines four text columns of the database gbaza.
Both run once, on the console or in a window, and end by themselves.")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS customs-maintenance-desktop)
# The settings file may hold an account's password: the administrator's edits
# survive upgrades and reinstalls, and a purge removes it.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian/conffiles "${CMAKE_INSTALL_FULL_SYSCONFDIR}/maintenance.cnf\n")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/debian/conffiles)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME customs-maintenance-desktop)
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "Desktop windows of the customs maintenance programs
The Qt module that tariffupdate and alter load to show their windows under a
desktop session; without it they run on the console.")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "customs-maintenance (= ${PROJECT_VERSION})")

include(CPack)
