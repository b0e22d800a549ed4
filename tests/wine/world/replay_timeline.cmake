# Flies FLIGHT through tarvik-replay with the program folder DIR and compares its callouts and
# messages with EXPECTED, the timeline the Wine test holds Tarvik.exe to:
#   cmake -DREPLAY=tarvik-replay -DDIR=DIR -DFLIGHT=FLIGHT -DEXPECTED=FILE -P replay_timeline.cmake
execute_process(COMMAND ${REPLAY} --dir ${DIR} ${FLIGHT}
                OUTPUT_VARIABLE output
                ERROR_VARIABLE error
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "tarvik-replay ended with ${status}:\n${error}")
endif()
string(REGEX MATCHALL "[0-9]+ (callout|message) [^\n]*\n" events "${output}")
string(JOIN "" timeline ${events})
file(READ ${EXPECTED} expected)
if(NOT timeline STREQUAL expected)
    message(FATAL_ERROR "the timeline differs from ${EXPECTED}; it was:\n${timeline}")
endif()
