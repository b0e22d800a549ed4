# Speaks every line of the callout table with flite and writes "<Callout Name>.wav" into
# OUTPUT_DIR: 16 kHz mono PCM 16-bit, peak normalised to -1 dBFS, leading and trailing silence
# trimmed, and sped up (pitch kept) where the words run longer than the callout may last.
# Also writes VOICE-LICENSE.txt, the voice's licence with a note of how the files were made.
#   cmake -DTABLE=callout_words.tsv -DLICENSE=flite-license.txt -DOUTPUT_DIR=dir
#         -DFLITE=/usr/bin/flite -DSOX=/usr/bin/sox -DVOICE=rms -P make_voice.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var TABLE LICENSE OUTPUT_DIR FLITE SOX VOICE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "make_voice.cmake: ${var} is not set")
    endif()
endforeach()

# The runway announcement plays "Approaching" (or "On Runway"), the number and the designator
# 1.2 s apart: these must end within 1.2 s, every other callout within 2.0 s. Aim a little lower.
set(short_callouts "Approaching" "On Runway" "Left" "Right" "Center")
set(short_target 1.1)
set(long_target 1.9)
set(silence_threshold -40d)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "make_voice.cmake: '${command}' failed (${result}):\n${output}")
    endif()
endfunction()

file(MAKE_DIRECTORY ${OUTPUT_DIR})
set(raw ${OUTPUT_DIR}/raw.wav)
set(trimmed ${OUTPUT_DIR}/trimmed.wav)
file(STRINGS ${TABLE} lines ENCODING UTF-8)
set(count 0)
foreach(line IN LISTS lines)
    if(line MATCHES "^#" OR line STREQUAL "")
        continue()
    endif()
    if(NOT line MATCHES "^([^\t]+)\t([^\t]+)$")
        message(FATAL_ERROR "${TABLE}: '${line}' is not 'callout name<TAB>words'")
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(words "${CMAKE_MATCH_2}")
    run(${FLITE} -voice ${VOICE} -t "${words}" -o ${raw})
    # Normalise first so that the silence threshold is relative to the speech, then trim both ends.
    run(${SOX} -D ${raw} -b 16 ${trimmed} rate 16000 channels 1 norm -1
        silence 1 0.01 ${silence_threshold} reverse silence 1 0.01 ${silence_threshold} reverse)
    execute_process(COMMAND ${SOX} --i -D ${trimmed} OUTPUT_VARIABLE seconds
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(name MATCHES "^[0-9][0-9]$" OR name IN_LIST short_callouts)
        set(target ${short_target})
    else()
        set(target ${long_target})
    endif()
    set(speed_up)
    # CMake has no decimal arithmetic: compare and divide in milliseconds.
    string(REGEX REPLACE "^([0-9]+)\\.([0-9][0-9][0-9]).*$" "\\1\\2" length_ms "${seconds}")
    string(REPLACE "." "" target_ms "${target}00")
    math(EXPR length_ms "${length_ms}")
    if(length_ms GREATER target_ms)
        math(EXPR factor_permille "(${length_ms} * 1000 + ${target_ms} - 1) / ${target_ms}")
        math(EXPR whole "${factor_permille} / 1000")
        math(EXPR fraction "${factor_permille} % 1000 + 1000")
        string(SUBSTRING "${fraction}" 1 3 fraction)
        set(speed_up tempo -s ${whole}.${fraction})
    endif()
    run(${SOX} -D ${trimmed} "${OUTPUT_DIR}/${name}.wav" ${speed_up} norm -1)
    math(EXPR count "${count} + 1")
endforeach()
file(REMOVE ${raw} ${trimmed})

file(READ ${LICENSE} license_text)
file(WRITE ${OUTPUT_DIR}/VOICE-LICENSE.txt
"The ${count} callout sound files beside this file were made with CMU Flite, the speech
synthesiser of Carnegie Mellon University, speaking with its voice \"${VOICE}\" (Debian's flite
package), from Tarvik's table of callout words; Tarvik's build trimmed their silence, normalised
their level and sped up the longer ones. Flite and its voices are distributed under this licence:

${license_text}")
