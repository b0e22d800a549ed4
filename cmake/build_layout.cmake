# The build folder laid out as the installed package, from the lists the package installs
# (dist/linux/CMakeLists.txt includes this file after making them): bin/ with the programs and
# tarvik-flightgear, share/tarvik/ with the callout sounds, the world runway file and
# FlightGear's files. A program started from build/<preset>/bin then finds its shared data as an
# installed one does, in ../share/tarvik (see FindFileFolders): build/<preset>/bin/
# tarvik-flightgear flies FlightGear with the callouts heard. Made with everything, or alone as
# the target tarvik-build-layout.
set(layout_bin ${CMAKE_BINARY_DIR}/bin)
set(layout_share ${CMAKE_BINARY_DIR}/share/tarvik)
set(layout_files)

# Copies, not links: a program finds its folder from its own resolved path.
foreach(program IN LISTS programs)
    add_custom_command(
        OUTPUT ${layout_bin}/${program}
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${program}> ${layout_bin}/${program}
        DEPENDS ${program}
        VERBATIM
    )
    list(APPEND layout_files ${layout_bin}/${program})
endforeach()

# FROM, as FOLDER/NAME under the build folder.
function(tarvik_layout_copy from folder)
    get_filename_component(name ${from} NAME)
    add_custom_command(
        OUTPUT ${folder}/${name}
        COMMAND ${CMAKE_COMMAND} -E copy ${from} ${folder}/${name}
        DEPENDS ${from}
        VERBATIM
    )
    set(layout_files ${layout_files} ${folder}/${name} PARENT_SCOPE)
endfunction()

if(EXISTS ${launcher})
    tarvik_layout_copy(${launcher} ${layout_bin})
endif()
foreach(file IN LISTS sounds TARVIK_WORLD_RUNWAYS)
    tarvik_layout_copy(${file} ${layout_share})
endforeach()
tarvik_layout_copy(${fg_protocol} ${layout_share}/flightgear/Protocol)
tarvik_layout_copy(${fg_start} ${layout_share}/flightgear)

add_custom_target(tarvik-build-layout ALL DEPENDS ${layout_files})
# The sounds and the world runway file are made in other folders of the build.
add_dependencies(tarvik-build-layout tarvik-voice tarvik-world-runways)
