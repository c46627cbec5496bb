@echo off
set IMAGE="box_fw.v108.bin"
rem The update for the bootloader "F HID Bootloader". When v_107_5_enc.bin lies
rem here too, it goes first; box_update then judges both transfers.
if not exist v_107_5_enc.bin goto image
call flash_steps.bat flash_to_marker v_107_5_enc.bin _load_T.tmp
call flash_steps.bat pause_for_restart
:image
call flash_steps.bat flash_to_marker %IMAGE% _load_Y.tmp
