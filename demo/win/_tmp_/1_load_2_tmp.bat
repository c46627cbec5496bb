@echo off
set IMAGE="box_fw.v107.bin"
rem Back to the previous firmware, for the bootloader "F HID Bootloader".
call flash_steps.bat flash_to_marker %IMAGE% _load_Y.tmp
