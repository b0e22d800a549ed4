# Checks that a scenario flown with callouts turned off has the timeline of the same flight with
# all of them on, but for exactly those callouts: each line "<tick> callout <id> <name>" of a
# callout named in NAMES becomes "<tick> callout-off <id> <name>" on the same tick, and every
# other line stays as it is. BASE and CHANGED are the two expected timelines; NAMES is separated
# by commas.
cmake_policy(VERSION 3.25)
string(REPLACE "," ";" NAMES "${NAMES}")
file(STRINGS ${BASE} baseLines)
file(STRINGS ${CHANGED} changedLines)
set(expected "")
set(turnedOff 0)
foreach(line IN LISTS baseLines)
    if(line MATCHES "^([0-9]+) callout ([0-9]+) (.+)$" AND CMAKE_MATCH_3 IN_LIST NAMES)
        set(line "${CMAKE_MATCH_1} callout-off ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
        math(EXPR turnedOff "${turnedOff} + 1")
    endif()
    list(APPEND expected "${line}")
endforeach()
if(NOT expected STREQUAL changedLines)
    string(REPLACE ";" "\n" expectedText "${expected}")
    message(FATAL_ERROR "${CHANGED} is not ${BASE} with ${NAMES} turned off; expected:\n"
                        "${expectedText}")
endif()
if(turnedOff EQUAL 0)
    message(FATAL_ERROR "none of ${NAMES} is heard in ${BASE}")
endif()
message(STATUS "${turnedOff} callouts turned off, every other line the same")
