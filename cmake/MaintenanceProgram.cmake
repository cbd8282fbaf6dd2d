# add_maintenance_program(<name> <window library>): one of the two programs, its
# entry point main.cpp in the current folder, installed with the package's
# programs. The desktop presentation is a module loaded at run time; it is built
# with each program so that a window can be shown from the build tree.
include(GNUInstallDirs)
function(add_maintenance_program name window_library)
  add_executable(${name} main.cpp)
  target_compile_definitions(${name} PRIVATE MAINT_VERSION="${PROJECT_VERSION}")
  target_link_libraries(${name} PRIVATE ${window_library})
  add_dependencies(${name} ui_qt_module)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
endfunction()
