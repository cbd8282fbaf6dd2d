# Installation layout and the Debian packages (CPack's DEB generator; scripts/package
# builds them with the prefix /usr).
#
#   customs-maintenance          the programs, their man pages and /etc/maintenance.cnf
#                                (a conffile, mode 0600, holding the account)
#   customs-maintenance-desktop  the Qt desktop module, only recommended: a server
#                                without a desktop runs the programs on the console
include(GNUInstallDirs)

install(FILES man/tariffupdate.1 man/alter.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME customs-maintenance)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Customs application maintenance <root@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Maintenance programs for the customs application's MySQL databases")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs desktop)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
# Dependencies from the binaries themselves (dpkg-shlibdeps): libssl, libstdc++,
# libsodium for the programs; Qt for the module.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME customs-maintenance)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
    "Maintenance programs for the customs application's MySQL databases\n"
    " tariffupdate brings the tariff tables of baza and baza1 to the 2020 customs\n"
    " tariff; alter redefines four text columns of gbaza.")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS customs-maintenance-desktop)
# The settings file holds the account's password: the administrator's edits survive
# upgrades and reinstalls, and a purge removes it.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian/conffiles "${CMAKE_INSTALL_FULL_SYSCONFDIR}/maintenance.cnf\n")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/debian/conffiles)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME customs-maintenance-desktop)
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION
    "Desktop windows of the customs maintenance programs\n"
    " The Qt module the programs load to show their windows under a desktop session.")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "customs-maintenance (= ${PROJECT_VERSION})")

include(CPack)
