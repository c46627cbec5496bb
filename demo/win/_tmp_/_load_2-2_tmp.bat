@echo off
set IMAGE="box_fw.v108.bin"
rem The update for the bootloader "F HID-2 Bootloader": the firmware, then the companion
rem image v_107_5_enc.bin (or, where there is none, the firmware once more, so
rem that the box holds it after two clean passes).
set SECOND=v_107_5_enc.bin
if not exist %SECOND% set SECOND=%IMAGE%
call flash_steps.bat flash_to_log %IMAGE% %SECOND%
