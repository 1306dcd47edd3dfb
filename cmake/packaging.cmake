# The Debian package, made by `cpack -G DEB` in the build folder. Its Depends are the programs'
# shared libraries as dpkg-shlibdeps finds them, and what the window loads without linking to it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME jvtmerge)
set(CPACK_PACKAGE_VENDOR "The jvtmerge developers")
set(JVTMERGE_PACKAGE_MAINTAINER "The jvtmerge developers <jvtmerge@example.org>"
    CACHE STRING "Maintainer field of the Debian package: a name and an e-mail address")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${JVTMERGE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "join railway timetable files of adjoining lines into one")
# Debian's long description: lines of less than 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "jvtmerge joins two railway timetable files (.jvt, Japanese text in code page"
    "932) that cover adjoining stretches of line into one: the stations of the"
    "up-side file and then those of the down-side file, and in each direction the"
    "trains of both, every train keeping its times under its own stations."
    "It is a small window with Japanese captions (jvtmerge) and a command line"
    "(jvtmerge-cli) on the same engine.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(JVTMERGE_WINDOW)
    # Qt's X11 platform plugin, Qt's own Japanese texts (the Open dialog) and a Japanese font for
    # the captions are loaded at run time, so dpkg-shlibdeps cannot see them.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "qt6-qpa-plugins, qt6-translations-l10n, fonts-noto-cjk | fonts-ipafont-gothic | fonts-ipaexfont-gothic")
endif()
# The license in Debian's machine-readable form, the changelog and the schema of the command
# line's JSON report, where Debian keeps them (the last two compressed as Debian wants, with no
# time stamp).
if(UNIX)
    set(JVTMERGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
    find_program(JVTMERGE_GZIP gzip REQUIRED)
    execute_process(COMMAND ${JVTMERGE_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog
        OUTPUT_FILE ${PROJECT_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${JVTMERGE_GZIP} -9nc ${PROJECT_SOURCE_DIR}/docs/report.md
        OUTPUT_FILE ${PROJECT_BINARY_DIR}/report.md.gz COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_SOURCE_DIR}/docs/report.md)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz
                  ${PROJECT_BINARY_DIR}/report.md.gz
        DESTINATION ${JVTMERGE_DOC_DIR})
endif()

include(CPack)
