# cmake -DDEP5=<.reuse/dep5> -DLICENSES=<LICENSES folder> -DOUTPUT=<file> -P DebianCopyright.cmake
# Writes the Debian package's machine-readable copyright file: the file paragraphs of the
# project's REUSE record, followed by the full text of every licence they name, so the two
# cannot tell different stories.
file(READ ${DEP5} text)
string(REGEX REPLACE "\n+$" "" text "${text}")
string(REGEX MATCHALL "\nLicense: [^\n]+" fields "${text}")
set(names "")
foreach(field IN LISTS fields)
    string(REGEX REPLACE "^\nLicense: " "" name "${field}")
    list(APPEND names ${name})
endforeach()
list(REMOVE_DUPLICATES names)
foreach(name IN LISTS names)
    if(NOT EXISTS ${LICENSES}/${name}.txt)
        message(FATAL_ERROR "${DEP5} names ${name}, which has no ${LICENSES}/${name}.txt")
    endif()
    file(READ ${LICENSES}/${name}.txt licence)
    # A licence text is a continuation of its field: each line indented, a blank line as " .".
    string(REGEX REPLACE "[ \t\r]+\n" "\n" licence "${licence}")
    string(REGEX REPLACE "\n+$" "" licence "${licence}")
    string(REPLACE "\n" "\n " licence " ${licence}")
    # Twice, as neighbouring blank lines share their line break.
    string(REPLACE "\n \n" "\n .\n" licence "${licence}")
    string(REPLACE "\n \n" "\n .\n" licence "${licence}")
    string(APPEND text "\n\nLicense: ${name}\n${licence}")
endforeach()
file(WRITE ${OUTPUT} "${text}\n")
