# What is installed, and the packages made of it with CPack: a ZIP for
# Windows (one folder with the programs, the README, a note in Russian on
# how to run them, a gnuplot script and the licences), a DEB for Debian
# (the programs, the plotting command, their manual pages and a README of
# its own); both with the page drag-tables.html where it has been built.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME drag-tables)
set(CPACK_PACKAGE_VENDOR "drag-tables")
# The address the Debian package names as its maintainer: a project
# address, the one of the copyright file and the changelog.
set(CPACK_PACKAGE_CONTACT "drag-tables developers <drag-tables@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Tables of a projectile's flight: vacuum, linear and quadratic drag, Verlet integration")
# The long description as Debian's control file wants it: lines of at most
# 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Two console programs that tabulate the flight of a body thrown from the"
  "ground, for students and teachers of physics and of numerical methods."
  "drag-verlet writes the vacuum parabola beside a Verlet integration under"
  "quadratic drag; drag-compare writes the vacuum parabola, the exact solution"
  "for linear drag and Verlet integrations for both drag laws. drag-tables,"
  "their companion, writes their tables from the command line (for other drag"
  "and mass too), reads off each flight's figures with honest uncertainties,"
  "draws the tables with gnuplot and shows how the integrations' error shrinks"
  "with the step, in English and Russian.")
# The programs without their symbols, as both systems ship programs.
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)

# The page drag-tables.html (web/), a file of its own that any browser
# opens: made by the WebAssembly build (cmake --workflow --preset web), which
# the packages' builds cannot make themselves, and carried by both where it
# has been made.
set(DRAG_TABLES_PAGE ${PROJECT_SOURCE_DIR}/build/web/web/drag-tables.html CACHE FILEPATH
    "The page drag-tables.html the packages carry (cmake --workflow --preset web makes it)")
if(NOT EXISTS ${DRAG_TABLES_PAGE})
  message(STATUS "No ${DRAG_TABLES_PAGE} (cmake --workflow --preset web makes it): the packages go without the page")
endif()

if(WIN32)
  # One folder, drag-tables, as the note says: unpacked into C:\ it is
  # C:\drag-tables, and the programs write their tables there.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(folder drag-tables)
  set(zip_programs drag-verlet drag-compare drag-tables drag-study)
  install(TARGETS ${zip_programs} RUNTIME DESTINATION ${folder})
  if(EXISTS ${DRAG_TABLES_PAGE})
    install(FILES ${DRAG_TABLES_PAGE} DESTINATION ${folder})
  endif()

  # Texts kept in UTF-8 with LF in the sources go out as Windows text, with
  # CR LF: in UTF-8 with a byte order mark (UTF-8-BOM), by which Notepad
  # knows them for UTF-8 on a Windows of any language, or without (UTF-8);
  # CP1251 would read on a Russian Windows alone. Made when the build is
  # configured, again whenever a source changes.
  set(windows_texts ${CMAKE_CURRENT_BINARY_DIR}/packaging/windows)
  function(windows_text source destination encoding)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    set(made ${windows_texts}/${destination})
    if(encoding STREQUAL CP1251)
      file(WRITE ${made}.utf8 "${text}")
      execute_process(COMMAND iconv -f UTF-8 -t CP1251 ${made}.utf8 OUTPUT_FILE ${made}
                      RESULT_VARIABLE converted)
      if(NOT converted EQUAL 0)
        message(FATAL_ERROR "iconv could not convert ${source} to code page 1251")
      endif()
    elseif(encoding STREQUAL UTF-8-BOM)
      string(ASCII 239 187 191 byte_order_mark)
      file(WRITE ${made} "${byte_order_mark}${text}")
    else()
      file(WRITE ${made} "${text}")
    endif()
    get_filename_component(place ${destination} DIRECTORY)
    install(FILES ${made} DESTINATION ${folder}/${place})
  endfunction()

  # drag-tables' manual pages, English and Russian, for Windows, which has
  # no man: rendered by groff (Debian's groff-base) to plain text, UTF-8 with
  # a byte order mark and CR LF as the other texts, ragged right and
  # unhyphenated as a text read in Notepad; where the build has no groff,
  # their roff source, and the guides name that.
  find_program(DRAG_TABLES_GROFF groff)
  if(NOT DRAG_TABLES_GROFF)
    message(WARNING "groff not found (apt-get install groff-base): the ZIP carries drag-tables' manual pages as their roff source, which Windows users cannot read")
  endif()
  foreach(page drag-tables ru/drag-tables)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page}.1 ${windows_texts}/man/${page}.1.in
                   @ONLY)
    if(DRAG_TABLES_GROFF)
      file(READ ${windows_texts}/man/${page}.1.in roff)
      string(REGEX REPLACE "^(\\.TH[^\n]*\n)" "\\1.ad l\n.nh\n" roff "${roff}")
      file(WRITE ${windows_texts}/man/${page}.roff "${roff}")
      # -Kutf8: the sources are UTF-8 whatever the locale; -P-cbu: no
      # escape sequences, no overstruck bold, no underlining.
      execute_process(COMMAND ${DRAG_TABLES_GROFF} -Kutf8 -mandoc -Tutf8 -P-c -P-b -P-u
                              ${windows_texts}/man/${page}.roff
                      OUTPUT_FILE ${windows_texts}/man/${page}.txt.in
                      ERROR_VARIABLE complaints RESULT_VARIABLE rendered)
      if(NOT rendered EQUAL 0 OR NOT complaints STREQUAL "")
        message(FATAL_ERROR "groff could not render ${page}.1: ${complaints}")
      endif()
      windows_text(${windows_texts}/man/${page}.txt.in man/${page}.txt UTF-8-BOM)
      string(REPLACE "/" "\\" ZIP_MANUAL_${page} "man/${page}.txt")
    else()
      windows_text(${windows_texts}/man/${page}.1.in man/${page}.1 UTF-8)
      string(REPLACE "/" "\\" ZIP_MANUAL_${page} "man/${page}.1")
    endif()
  endforeach()
  set(ZIP_MANUAL_EN ${ZIP_MANUAL_drag-tables})
  set(ZIP_MANUAL_RU ${ZIP_MANUAL_ru/drag-tables})

  # The guides name the manual pages as the ZIP holds them.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/kak-zapustit.txt
                 ${windows_texts}/kak-zapustit.txt.in @ONLY)
  windows_text(${windows_texts}/kak-zapustit.txt.in kak-zapustit.txt UTF-8-BOM)
  # The users' guide to the programs on Windows, in Russian and English, in
  # plain text: the repository's README is written for its readers, with
  # links to what the ZIP does not hold.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${windows_texts}/README.txt.in
                 @ONLY)
  windows_text(${windows_texts}/README.txt.in README.txt UTF-8-BOM)
  # The pictures of the tables, for gnuplot for Windows: the script says it
  # is UTF-8, and a byte order mark would be a command gnuplot does not know.
  windows_text(${PROJECT_SOURCE_DIR}/packaging/windows/grafik.gp grafik.gp UTF-8)

  # The licences of the programs and of what is linked into them statically
  # (the MinGW-w64 runtime, winpthreads, libgcc and libstdc++), the latter
  # as the packages of the cross compiler give them.
  set(DRAG_TABLES_MINGW_RUNTIME_NOTICE /usr/share/doc/mingw-w64-x86-64-dev/copyright CACHE FILEPATH
      "The licence notices of the MinGW-w64 runtime and winpthreads, for the ZIP")
  set(DRAG_TABLES_GCC_RUNTIME_NOTICE /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright
      CACHE FILEPATH "The licence notices of libgcc and libstdc++ (MinGW-w64), for the ZIP")
  # Every program of the ZIP named, one to a line.
  list(TRANSFORM zip_programs PREPEND "    " OUTPUT_VARIABLE ZIP_PROGRAMS)
  list(TRANSFORM ZIP_PROGRAMS APPEND ".exe")
  string(JOIN "\n" ZIP_PROGRAMS ${ZIP_PROGRAMS})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/licenses.txt
                 ${windows_texts}/licenses/README.txt.in @ONLY)
  windows_text(${windows_texts}/licenses/README.txt.in licenses/README.txt UTF-8-BOM)
  if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    windows_text(${PROJECT_SOURCE_DIR}/LICENSE licenses/drag-tables.txt UTF-8-BOM)
  else()
    message(WARNING "No LICENSE in the sources: the ZIP goes without the programs' own licence")
  endif()
  foreach(notice MINGW_RUNTIME:mingw-w64-runtime GCC_RUNTIME:gcc-runtime)
    string(REPLACE ":" ";" notice ${notice})
    list(GET notice 0 variable)
    list(GET notice 1 name)
    if(EXISTS ${DRAG_TABLES_${variable}_NOTICE})
      windows_text(${DRAG_TABLES_${variable}_NOTICE} licenses/${name}.txt UTF-8-BOM)
    else()
      # The build and its tests need no notices; a ZIP without them may not
      # be given to anyone.
      install(CODE "message(FATAL_ERROR \"No ${DRAG_TABLES_${variable}_NOTICE}: set DRAG_TABLES_${variable}_NOTICE to the licence notices the ZIP needs\")")
    endif()
  endforeach()

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
else()
  install(TARGETS drag-verlet drag-compare drag-tables drag-study RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/plot-table ${PROJECT_SOURCE_DIR}/tools/flight-figures
          DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The package's own README: the repository's speaks of building from the
  # sources and links to its docs and pictures, which the package does not
  # hold.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  if(EXISTS ${DRAG_TABLES_PAGE})
    install(FILES ${DRAG_TABLES_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/drag-tables)
  endif()
  # What Debian's policy asks of every package's documentation: the
  # copyright file in the machine-readable format, and the changelog,
  # compressed as the manual pages are.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${changelog} @ONLY)
  execute_process(COMMAND gzip -9n -c ${changelog} OUTPUT_FILE ${changelog}.gz
                  COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Manual pages, with the version filled in and compressed as Debian keeps
  # them (gzip -9n: no name or time in the header).
  # drag-tables' Russian page goes where man finds it for a Russian locale.
  foreach(page drag-verlet drag-compare drag-tables drag-study plot-table flight-figures
          ru/drag-tables)
    set(page_file ${CMAKE_CURRENT_BINARY_DIR}/packaging/man/${page}.1)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page}.1 ${page_file} @ONLY)
    execute_process(COMMAND gzip -9n -c ${page_file} OUTPUT_FILE ${page_file}.gz
                    COMMAND_ERROR_IS_FATAL ANY)
    get_filename_component(language ${page} DIRECTORY)
    if(language)
      install(FILES ${page_file}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${language}/man1)
    else()
      install(FILES ${page_file}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endforeach()

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # A cross build's package is for its target, not for this machine (whose
  # architecture CPack would take from dpkg); its libraries' packages are
  # found as for this machine's, among the target's multiarch packages.
  if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  endif()
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  # The libraries the programs link against, found by dpkg-shlibdeps
  # (package dpkg-dev); drag-tables plot needs gnuplot to draw.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnuplot-nox | gnuplot")
endif()

include(CPack)
