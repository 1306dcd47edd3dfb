# jvtmerge_install_man_page(SOURCE NAME [LANGUAGE]): configures the manual page SOURCE with the
# project's version and installs it as NAME.gz in section 1 of the manual, under LANGUAGE's
# folder (man/ja/man1) when one is given. It is compressed as Debian wants (gzip -n: no time
# stamp, so that two builds give the same bytes).
#
# Japanese puts no spaces between words, and the groff that renders manual pages breaks lines
# only at spaces: a Japanese page gets a break point (\:, which prints nothing) after each comma,
# full stop, closing bracket and particle, except before what may not start a line, and no
# space where a sentence ends at the end of a source line.
find_program(JVTMERGE_GZIP gzip REQUIRED)

function(jvtmerge_install_man_page source name)
    set(language ${ARGN})
    set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${language}/${name})
    configure_file(${source} ${page} @ONLY)
    if(language STREQUAL "ja")
        file(READ ${page} text)
        string(REGEX REPLACE "(、|。|）|」|は|が|を|に|で|と|の|へ|も|や)" "\\1\\\\:" text "${text}")
        string(REGEX REPLACE "\\\\:(、|。|）|」|ー|ぁ|ぃ|ぅ|ぇ|ぉ|っ|ゃ|ゅ|ょ|ァ|ィ|ゥ|ェ|ォ|ッ|ャ|ュ|ョ)"
                             "\\1" text "${text}")
        # A text line that ends in punctuation runs on into the next without the space that a
        # line end makes.
        string(REGEX REPLACE "(、|。|）|」)\\\\:\n([^.'\n])" "\\1\\\\:\\\\c\n\\2" text "${text}")
        file(WRITE ${page} "${text}")
    endif()
    execute_process(COMMAND ${JVTMERGE_GZIP} -9nc ${page} OUTPUT_FILE ${page}.gz
                    COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${language}/man1)
endfunction()
