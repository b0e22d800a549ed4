# Draws one scenario folder with tarvik-debrief. A flight that runs: the page must be well-formed
# and show the callouts, the callouts turned off and the landing reports of tarvik-replay's
# timeline (with --trace) one to one (and, for the
# landing, the fixture runway where the runway file puts it, and for the recorded landing where
# its recording puts it). A flight that fails: the same
# message and exit status as the replay's, and no page.
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT})
set(page ${OUTPUT}/flight.svg)
# A scenario flown on the world runway file has the build's data folder as its program folder.
set(folder "")
if(EXISTS ${SCENARIO}/world-runways.txt)
    set(folder --dir ${WORLD_DIR})
endif()

execute_process(COMMAND ${DEBRIEF} flight.csv ${folder} -o ${page}
                WORKING_DIRECTORY ${SCENARIO}
                OUTPUT_QUIET ERROR_VARIABLE error RESULT_VARIABLE status)

if(EXISTS ${SCENARIO}/expected-status.txt)
    file(READ ${SCENARIO}/expected-status.txt expectedStatus)
    string(STRIP "${expectedStatus}" expectedStatus)
    file(READ ${SCENARIO}/expected-stderr.txt expectedError)
    if(NOT status STREQUAL expectedStatus OR NOT error STREQUAL expectedError)
        message(FATAL_ERROR "exit status ${status} (expected ${expectedStatus}), standard error:\n"
                            "${error}\nexpected:\n${expectedError}")
    endif()
    if(EXISTS ${page})
        message(FATAL_ERROR "a page was written for a failed run")
    endif()
    return()
endif()

if(NOT status EQUAL 0)
    message(FATAL_ERROR "tarvik-debrief exited with ${status}:\n${error}")
endif()
execute_process(COMMAND ${REPLAY} ${folder} --trace flight.csv WORKING_DIRECTORY ${SCENARIO}
                OUTPUT_FILE ${OUTPUT}/timeline.txt RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "tarvik-replay exited with ${status}")
endif()
get_filename_component(name ${SCENARIO} NAME)
set(fixture "")
# The recorded landing's own runway file is moved 22 m north: its page must show the runways
# its recording keeps, those of the landing.
if(name STREQUAL "landing" OR name STREQUAL "recorded_landing")
    set(fixture --runway-fixture)
endif()
execute_process(COMMAND ${PYTHON} ${CHECK} svg ${page} ${OUTPUT}/timeline.txt ${fixture}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the page ${page} fails its check")
endif()
