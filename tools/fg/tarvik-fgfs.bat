@echo off
rem Starts Tarvik beside FlightGear: tarvik-fg.exe (the link), Tarvik.exe, and FlightGear's
rem launcher with the three options Tarvik needs: FlightGear then sends the aircraft 5 times a
rem second over UDP in the protocol "tarvik" (Protocol\tarvik.xml beside this file) to
rem tarvik-fg.exe, and serves its telnet property server, on which tarvik-fg.exe sets the
rem landing report. Every argument is passed to fgfs.exe as it is.
rem
rem   tarvik-fgfs.bat [FGFS-OPTION...]
rem
rem Environment: FGFS (the program; else the newest "FlightGear*" folder of Program Files, else
rem fgfs.exe on the PATH), TARVIK_FG_UDP_PORT (default 5510), TARVIK_FG_TELNET_PORT (default
rem 5511).
setlocal
set "here=%~dp0"
set "here=%here:~0,-1%"
if not exist "%here%\Protocol\tarvik.xml" (
    echo tarvik-fgfs.bat: "%here%\Protocol\tarvik.xml" is missing: unpack the whole package.
    pause
    exit /b 2
)
if not defined TARVIK_FG_UDP_PORT set "TARVIK_FG_UDP_PORT=5510"
if not defined TARVIK_FG_TELNET_PORT set "TARVIK_FG_TELNET_PORT=5511"
if not defined FGFS for /d %%d in ("%ProgramFiles%\FlightGear*") do (
    if exist "%%d\bin\fgfs.exe" set "FGFS=%%d\bin\fgfs.exe"
)
if not defined FGFS (
    where fgfs.exe >nul 2>nul || (
        echo tarvik-fgfs.bat: FlightGear's fgfs.exe was not found. Set FGFS to it, for example
        echo     set FGFS=C:\Program Files\FlightGear 2020.3\bin\fgfs.exe
        pause
        exit /b 2
    )
    set "FGFS=fgfs.exe"
)
start "tarvik-fg" "%here%\tarvik-fg.exe" --udp 127.0.0.1:%TARVIK_FG_UDP_PORT% --telnet 127.0.0.1:%TARVIK_FG_TELNET_PORT%
start "" "%here%\Tarvik.exe"
start "" "%FGFS%" --launcher "--data=%here%" "--generic=socket,out,5,127.0.0.1,%TARVIK_FG_UDP_PORT%,udp,tarvik" "--telnet=%TARVIK_FG_TELNET_PORT%" %*
