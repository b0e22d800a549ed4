# The demo flight's debrief, rendered by headless Chromium into OUTPUT/demo-debrief.png (kept as
# the test's picture) and checked to show the page: its size, the tracks, the runways.
set(page ${OUTPUT}/demo-debrief.svg)
set(picture ${OUTPUT}/demo-debrief.png)
file(REMOVE ${page} ${picture})
execute_process(COMMAND ${DEBRIEF} ${DEMO}/eddm-circuit.csv --dir ${DEMO} -o ${page}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "tarvik-debrief exited with ${status}")
endif()

file(READ ${page} head LIMIT 600)
string(REGEX MATCH "width=\"([0-9]+)\" height=\"([0-9]+)\"" size "${head}")
set(width ${CMAKE_MATCH_1})
set(height ${CMAKE_MATCH_2})

set(profile ${OUTPUT}/chromium-profile)
file(REMOVE_RECURSE ${profile})
execute_process(COMMAND ${CHROMIUM} --headless --no-sandbox --disable-gpu --disable-quic
                        --no-first-run --disable-background-networking --disable-component-update
                        --disable-sync --hide-scrollbars --user-data-dir=${profile}
                        --screenshot=${picture} --window-size=${width},${height} file://${page}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error TIMEOUT 90)
file(REMOVE_RECURSE ${profile})
if(NOT EXISTS ${picture})
    message(FATAL_ERROR "Chromium wrote no picture (status ${status}):\n${error}")
endif()
execute_process(COMMAND ${PYTHON} ${CHECK} png ${picture} ${width} ${height}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the picture ${picture} fails its check")
endif()
message(STATUS "The demo flight's debrief: ${picture}")
