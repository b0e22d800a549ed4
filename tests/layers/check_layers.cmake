# Keeps the folders of the build in one order, each building only on those below it:
#
#   numeric < standin < platform < base < simlink < runways < callouts < advisory < app
#
# numeric holds the whole-number conversions that the stand-in and the core share; the stand-in
# is the bottom floor of the build (the offline platform serves it in the simulator's place). A
# file of these folders may include headers of its own folder and of the folders below, and no OS
# header (the core reaches the system through platform/platform.h only). The platform's own layers
# and the programs' own folders (app/linux, app/windows) are not checked. Run as:
# cmake -DSOURCE_DIR=... -P this file.
set(layers numeric standin platform base simlink runways callouts advisory app)
set(os_headers "<(windows|winbase|shlwapi|shellapi|direct|io|unistd|fcntl|dirent|pthread|termios|poll)\\.h>|<sys/")

set(failures "")
foreach(folder numeric standin base simlink runways callouts advisory app)
    list(FIND layers ${folder} rank)
    file(GLOB sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(source ${sources})
        file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include")
        foreach(line ${lines})
            if(line MATCHES "#[ \t]*include[ \t]+\"([^/\"]+)/")
                list(FIND layers ${CMAKE_MATCH_1} included)
                if(included EQUAL -1 OR included GREATER rank)
                    string(APPEND failures "${source}: ${line}: ${folder} may not include ${CMAKE_MATCH_1}\n")
                endif()
            elseif(line MATCHES "${os_headers}")
                string(APPEND failures "${source}: ${line}: an OS header in ${folder}\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(failures)
    string(JOIN " < " order ${layers})
    message(FATAL_ERROR "Includes against the layer order ${order}:\n${failures}")
endif()
