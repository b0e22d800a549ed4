# Runs one scenario folder through tarvik-replay, with and without --trace, and compares standard
# output, standard error and the exit status with what the folder expects. The run starts in the
# folder and names the flight by its relative name, as a user would type it; options.txt, when
# present, holds further options; world-runways.txt, when present, makes WORLD_DIR (the build's
# data folder, with the world runway file) the program folder.
file(MAKE_DIRECTORY ${OUTPUT})

set(extraOptions "")
if(EXISTS ${SCENARIO}/world-runways.txt)
    set(extraOptions --dir ${WORLD_DIR})
endif()
if(EXISTS ${SCENARIO}/options.txt)
    file(READ ${SCENARIO}/options.txt text)
    separate_arguments(fileOptions UNIX_COMMAND "${text}")
    list(APPEND extraOptions ${fileOptions})
endif()

file(READ ${SCENARIO}/expected.txt expectedTraced)
# What only the trace writes: the changes of phase, the callouts turned off, the phrases late or
# dropped.
string(REGEX REPLACE "\n[0-9]+ (phase|callout-off|phrase-wait|phrase-drop) [^\n]+" "" expectedUntraced "${expectedTraced}")
file(WRITE ${OUTPUT}/expected-traced.txt "${expectedTraced}")
file(WRITE ${OUTPUT}/expected-untraced.txt "${expectedUntraced}")

set(expectedError "")
if(EXISTS ${SCENARIO}/expected-stderr.txt)
    file(READ ${SCENARIO}/expected-stderr.txt expectedError)
endif()
set(expectedStatus 0)
if(EXISTS ${SCENARIO}/expected-status.txt)
    file(READ ${SCENARIO}/expected-status.txt expectedStatus)
    string(STRIP "${expectedStatus}" expectedStatus)
endif()

foreach(mode traced untraced)
    set(options ${extraOptions})
    if(mode STREQUAL "traced")
        list(APPEND options --trace)
    endif()
    execute_process(COMMAND ${REPLAY} ${options} flight.csv
                    WORKING_DIRECTORY ${SCENARIO}
                    OUTPUT_FILE ${OUTPUT}/${mode}.txt
                    ERROR_VARIABLE error
                    RESULT_VARIABLE status)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT}/expected-${mode}.txt
                            ${OUTPUT}/${mode}.txt
                    RESULT_VARIABLE differs)
    if(differs)
        file(READ ${OUTPUT}/${mode}.txt actual)
        message(FATAL_ERROR "${mode} timeline differs from ${OUTPUT}/expected-${mode}.txt; "
                            "it was:\n${actual}")
    endif()
    if(NOT error STREQUAL expectedError)
        message(FATAL_ERROR "${mode} run: standard error was:\n${error}\nexpected:\n${expectedError}")
    endif()
    if(NOT status STREQUAL expectedStatus)
        message(FATAL_ERROR "${mode} run: exit status ${status}, expected ${expectedStatus}")
    endif()
endforeach()
