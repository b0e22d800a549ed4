# Turns a FlightGear capture into a flight file with tarvik-fg --convert (run in the capture's
# folder, on its file name), flies it through tarvik-replay --trace on the PHNL runways, and
# compares the timeline with TIMELINE and the conversion's notes with NOTES (none when absent):
#   cmake -DFG=tarvik-fg -DREPLAY=tarvik-replay -DCAPTURE=FILE -DRUNWAYS=DIR -DTIMELINE=FILE
#         [-DNOTES=FILE] -DOUTPUT=DIR -P replay_capture.cmake
file(MAKE_DIRECTORY ${OUTPUT})
get_filename_component(folder ${CAPTURE} DIRECTORY)
get_filename_component(name ${CAPTURE} NAME)
execute_process(COMMAND ${FG} --convert ${name}
                WORKING_DIRECTORY ${folder}
                OUTPUT_FILE ${OUTPUT}/flight.csv
                ERROR_VARIABLE notes
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "tarvik-fg --convert ended with ${status}:\n${notes}")
endif()
set(expectedNotes "")
if(EXISTS ${NOTES})
    file(READ ${NOTES} expectedNotes)
endif()
if(NOT notes STREQUAL expectedNotes)
    message(FATAL_ERROR "tarvik-fg --convert said:\n${notes}\nexpected:\n${expectedNotes}")
endif()
execute_process(COMMAND ${REPLAY} --trace --dir ${RUNWAYS} ${OUTPUT}/flight.csv
                OUTPUT_FILE ${OUTPUT}/timeline.txt
                ERROR_VARIABLE error
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "tarvik-replay ended with ${status}:\n${error}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${TIMELINE} ${OUTPUT}/timeline.txt
                RESULT_VARIABLE differs)
if(differs)
    file(READ ${OUTPUT}/timeline.txt actual)
    message(FATAL_ERROR "the timeline differs from ${TIMELINE}; it was:\n${actual}")
endif()
