@echo off
rem Shared steps of the update scripts: call flash_steps.bat STEP ARGUMENTS...
rem   flash_to_marker IMAGE MARKER   the basic loader, one block per acknowledge;
rem                                  its marker lands in the parent folder and is
rem                                  kept here under the name box_update reads
rem   flash_to_log IMAGE...          the flash loader, one image per run; lines 1
rem                                  and 2 of its load log belong to the first
rem                                  image, lines 3 and 4 to the second
goto %1

:flash_to_marker
if exist ..\HID_Load.tmp del /q ..\HID_Load.tmp
if exist %3 del /q %3
flash_loader_basic.exe %2
if exist ..\HID_Load.tmp move /y ..\HID_Load.tmp %3 >nul
goto :eof

:flash_to_log
for %%f in (HID_Load.log HID_Send.log HID_param.log HID_Load.tmp) do if exist %%f del /q %%f
:next_image
shift
if "%~1"=="" goto :eof
flash_loader.exe E,1,0,0 %1
goto next_image
