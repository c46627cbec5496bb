@echo off
rem Shared steps of the update scripts: call flash_steps.bat STEP ARGUMENTS...
rem   flash_to_marker IMAGE MARKER   the basic loader, one block per acknowledge;
rem                                  its marker lands in the parent folder and is
rem                                  kept here under the name box_update reads
rem   flash_to_log IMAGE...          the flash loader, one image per run; lines 1
rem                                  and 2 of its load log belong to the first
rem                                  image, lines 3 and 4 to the second
rem   pause_for_restart              after a complete image the box restarts: let
rem                                  it leave the bus; the next loader's search
rem                                  then waits for it to come back (timeout
rem                                  refuses redirected input; ping then waits)
goto %1

:flash_to_marker
if exist ..\HID_Load.tmp del /q ..\HID_Load.tmp
if exist %3 del /q %3
flash_loader_basic.exe %2
if exist ..\HID_Load.tmp move /y ..\HID_Load.tmp %3 >nul
goto :eof

:pause_for_restart
timeout /t 2 /nobreak >nul 2>&1 || ping -n 3 127.0.0.1 >nul
goto :eof

:flash_to_log
for %%f in (HID_Load.log HID_Send.log HID_param.log HID_Load.tmp) do if exist %%f del /q %%f
set pause=
:next_image
shift
if "%~1"=="" goto :eof
if defined pause call :pause_for_restart
set pause=1
flash_loader.exe E,1,0,0 %1
goto next_image
