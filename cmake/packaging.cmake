# What is installed, and the packages made of it with CPack: a ZIP for
# Windows (the programs, the README and a note in Russian on how to run
# them), a DEB for Debian (the programs, the plotting command, their manual
# pages and the README).
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME drag-tables)
set(CPACK_PACKAGE_VENDOR "drag-tables")
set(CPACK_PACKAGE_CONTACT "drag-tables developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Tables of a projectile's flight: vacuum, linear and quadratic drag, Verlet integration")
# The long description as Debian's control file wants it: lines of at most
# 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Two console programs that tabulate the flight of a body thrown from the"
  "ground, for students and teachers of physics and of numerical methods."
  "drag-verlet writes the vacuum parabola beside a Verlet integration under"
  "quadratic drag; drag-compare writes the vacuum parabola, the exact solution"
  "for linear drag and Verlet integrations for both drag laws. plot-table"
  "draws the tables with gnuplot.")
# The programs without their symbols, as both systems ship programs.
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)

if(WIN32)
  # Everything in one folder, as a user unpacks it and runs the programs.
  install(TARGETS drag-verlet drag-compare RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  # The note, kept in UTF-8 with LF in the sources, goes out as Windows
  # text: code page 1251 and CR LF, for Notepad on a Russian Windows.
  set(note_source ${PROJECT_SOURCE_DIR}/packaging/windows/kak-zapustit.txt)
  set(note_crlf ${CMAKE_CURRENT_BINARY_DIR}/packaging/kak-zapustit.utf8.txt)
  set(note ${CMAKE_CURRENT_BINARY_DIR}/packaging/kak-zapustit.txt)
  configure_file(${note_source} ${note_crlf} @ONLY NEWLINE_STYLE CRLF)
  execute_process(COMMAND iconv -f UTF-8 -t CP1251 ${note_crlf} OUTPUT_FILE ${note}
                  RESULT_VARIABLE converted)
  if(NOT converted EQUAL 0)
    message(FATAL_ERROR "iconv could not convert ${note_source} to code page 1251")
  endif()
  install(FILES ${note} DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
else()
  install(TARGETS drag-verlet drag-compare RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/plot-table DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Manual pages, with the version filled in and compressed as Debian keeps
  # them (gzip -9n: no name or time in the header).
  foreach(page drag-verlet drag-compare plot-table)
    set(page_file ${CMAKE_CURRENT_BINARY_DIR}/packaging/man/${page}.1)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page}.1 ${page_file} @ONLY)
    execute_process(COMMAND gzip -9n -c ${page_file} OUTPUT_FILE ${page_file}.gz
                    COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${page_file}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  # The libraries the programs link against, found by dpkg-shlibdeps
  # (package dpkg-dev); plot-table needs gnuplot to draw.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnuplot-nox | gnuplot")
endif()

include(CPack)
