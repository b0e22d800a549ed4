# Writes the manual page of a program from its --help text, gzipped as Debian wants it.
#   cmake -DPROGRAM=path -DNAME=name -DSUMMARY=text -DVERSION=x.y -DOUTPUT=dir/name.1.gz
#         -P man_page.cmake
# The help's first block (up to the first blank line) is the synopsis, without its "usage: ";
# the rest is the description, line for line as the program writes it.
foreach(var PROGRAM NAME SUMMARY VERSION OUTPUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "man_page.cmake: ${var} is not given")
    endif()
endforeach()

execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR help STREQUAL "")
    message(FATAL_ERROR "man_page.cmake: ${PROGRAM} --help gave status ${status}")
endif()

# roff: a backslash is written \e, a minus \-, and a line that starts with . or ' would be a
# request: \& before it keeps it text.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(FIND "${help}" "\n\n" blank)
string(SUBSTRING "${help}" 0 ${blank} synopsis)
math(EXPR rest "${blank} + 2")
string(SUBSTRING "${help}" ${rest} -1 description)
# Without its "usage: ", the synopsis's further lines move left by as much.
string(REGEX MATCH "^[Uu]sage: *" usage "${synopsis}")
string(LENGTH "${usage}" width)
string(REPEAT " " ${width} indent)
string(REPLACE "\n${indent}" "\n" synopsis "${synopsis}")
string(LENGTH "${synopsis}" length)
string(SUBSTRING "${synopsis}" ${width} ${length} synopsis)
string(TOUPPER "${NAME}" title)
string(REPLACE "-" "\\-" name "${NAME}")

get_filename_component(folder ${OUTPUT} DIRECTORY)
get_filename_component(page ${OUTPUT} NAME_WLE)
file(WRITE ${folder}/${page}
    ".TH ${title} 1 \"\" \"Tarvik ${VERSION}\" \"User Commands\"\n"
    ".SH NAME\n${name} \\- ${SUMMARY}\n"
    ".SH SYNOPSIS\n.nf\n${synopsis}\n.fi\n"
    ".SH DESCRIPTION\n.nf\n${description}.fi\n")
file(REMOVE ${OUTPUT})
execute_process(COMMAND gzip -9n ${folder}/${page} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "man_page.cmake: cannot gzip ${folder}/${page}")
endif()
