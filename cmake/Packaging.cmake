# Installation layout and the Debian packages (CPack's DEB generator; scripts/package
# builds them with the prefix /usr).
#
#   customs-maintenance          the programs, their man pages, the administrator's
#                                guide, and the template of /etc/maintenance.cnf, which
#                                the postinst installs when there is none (mode 0600,
#                                the account commented out; not a conffile)
#   customs-maintenance-desktop  the Qt desktop module, only recommended: a server
#                                without a desktop runs the programs on the console
include(GNUInstallDirs)

# The version is written once, in the project's VERSION; the changelog's first entry
# must be the release built (checked again whenever the changelog changes).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/changelog)
file(STRINGS packaging/changelog latest_entry LIMIT_COUNT 1)
string(REGEX MATCH "^customs-maintenance \\(([^)]*)\\)" latest_entry "${latest_entry}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog's latest entry is the release '${CMAKE_MATCH_1}', the project's "
                      "VERSION ${PROJECT_VERSION}: each release gets its entry there")
endif()

# Man pages and the changelog are installed compressed, without a time stamp in the
# gzip header, so that the same sources give the same packages. The man pages'
# headers get the release's version.
find_program(GZIP gzip REQUIRED)
set(compressed)
foreach(page tariffupdate.1 alter.1)
  configure_file(man/${page} ${CMAKE_CURRENT_BINARY_DIR}/man/${page} @ONLY)
endforeach()
foreach(source ${CMAKE_CURRENT_BINARY_DIR}/man/tariffupdate.1 ${CMAKE_CURRENT_BINARY_DIR}/man/alter.1
               ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog)
  get_filename_component(name ${source} NAME)
  set(target ${CMAKE_CURRENT_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(OUTPUT ${target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/compressed
    COMMAND ${GZIP} -9n -c ${source} > ${target}
    DEPENDS ${source} VERBATIM)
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
# The administrator's guide, as in the tree: the index, its pages, the screenshots
# and the benchmark page they link to. Markdown, uncompressed so that the pages'
# links to each other hold.
set(guide_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/customs-maintenance)
install(FILES docs/admin-guide.md docs/tariffupdate-window.png docs/tariffupdate-error.png
              docs/alter-window.png docs/alter-startup-error.png
        DESTINATION ${guide_dir} COMPONENT programs)
install(DIRECTORY docs/admin DESTINATION ${guide_dir} COMPONENT programs FILES_MATCHING PATTERN "*.md")
install(FILES docs/dev/benchmark.md DESTINATION ${guide_dir}/dev COMPONENT programs)
# The settings file's template, which the postinst copies to /etc/maintenance.cnf
# when there is none.
install(FILES packaging/maintenance.cnf DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/customs-maintenance
        COMPONENT programs)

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
# The settings file may hold an account's password and is the administrator's: the
# postinst installs it from the template on the first installation only, so that
# upgrades and reinstalls never touch it (nor ask about it), and the postrm removes
# it on a purge.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/packaging/postinst
                                                 ${CMAKE_CURRENT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME customs-maintenance-desktop)
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "Desktop windows of the customs maintenance programs
The Qt module that tariffupdate and alter load to show their windows under a
desktop session; without it they run on the console.")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "customs-maintenance (= ${PROJECT_VERSION})")

include(CPack)
