# Writes the manual page of a program from its --help text, gzipped as Debian wants it.
#   cmake -DPROGRAM=path -DNAME=name -DSUMMARY=text -DVERSION=x.y -DOUTPUT=dir/name.1.gz
#         -P man_page.cmake
# The help's first block (up to the first blank line) is the synopsis, without its "usage: ";
# the rest is the description, which man fills to the reader's terminal: its paragraphs are
# filled text, each "  TERM   text" line (an option, a key, a column, a numbered step, with the
# lines indented under it) a tagged paragraph, and any other indented line (an example) is kept
# as it is.
cmake_minimum_required(VERSION 3.25)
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

# CMake lists split on ';' and not within brackets: both are stood in for while the description
# is taken line by line. Words are not hyphenated (.nh): the keys and options are typed as
# they stand.
string(REPLACE ";" "@semicolon@" description "${description}")
string(REPLACE "[" "@open@" description "${description}")
string(REPLACE "]" "@close@" description "${description}")
string(REPLACE "\n" ";" lines "${description}")
set(roff "")
set(mode start)  # start (after a blank line), text, item (under a tag), literal
set(item_indent 0)
# A line of text for roff: one that starts with . or ' would be a request.
function(add_text text)
    string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
    set(roff "${roff}${text}\n" PARENT_SCOPE)
endfunction()
function(leave_literal)
    if(mode STREQUAL "literal")
        set(roff "${roff}.fi\n" PARENT_SCOPE)
    endif()
endfunction()
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^ +" "" rest "${line}")
    string(LENGTH "${line}" length)
    string(LENGTH "${rest}" indent)
    math(EXPR indent "${length} - ${indent}")
    # "TERM  text" (two blanks or more between) or a step "1. text", "- text" starts an item.
    set(term "")
    if(rest MATCHES "^([^ ]+( [^ ]+)*)   *([^ ].*)$")
        set(term "${CMAKE_MATCH_1}")
        set(text "${CMAKE_MATCH_3}")
    elseif(rest MATCHES "^([0-9]+\\.|\\\\-) (.*)$")
        set(term "${CMAKE_MATCH_1}")
        set(text "${CMAKE_MATCH_2}")
    endif()
    if(line STREQUAL "")
        leave_literal()
        set(mode start)
    elseif(indent EQUAL 0)
        leave_literal()
        if(NOT mode STREQUAL "text")
            string(APPEND roff ".PP\n")
        endif()
        add_text("${line}")
        set(mode text)
    elseif(mode STREQUAL "item" AND indent GREATER item_indent)
        add_text("${rest}")  # a line under the item's term
    elseif(NOT term STREQUAL "")
        leave_literal()
        string(APPEND roff ".TP\n")
        add_text("${term}")
        add_text("${text}")
        set(mode item)
        set(item_indent ${indent})
    else()
        if(NOT mode STREQUAL "literal")
            if(mode STREQUAL "start")
                string(APPEND roff ".PP\n")
            endif()
            string(APPEND roff ".nf\n")
        endif()
        string(APPEND roff "${line}\n")
        set(mode literal)
    endif()
endforeach()
leave_literal()
string(REPLACE "@semicolon@" ";" roff "${roff}")
string(REPLACE "@open@" "[" roff "${roff}")
string(REPLACE "@close@" "]" roff "${roff}")

get_filename_component(folder ${OUTPUT} DIRECTORY)
get_filename_component(page ${OUTPUT} NAME_WLE)
file(WRITE ${folder}/${page}
    ".TH ${title} 1 \"\" \"Tarvik ${VERSION}\" \"User Commands\"\n.nh\n"
    ".SH NAME\n${name} \\- ${SUMMARY}\n"
    ".SH SYNOPSIS\n.nf\n${synopsis}\n.fi\n"
    ".SH DESCRIPTION\n${roff}")
file(REMOVE ${OUTPUT})
execute_process(COMMAND gzip -9n ${folder}/${page} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "man_page.cmake: cannot gzip ${folder}/${page}")
endif()
