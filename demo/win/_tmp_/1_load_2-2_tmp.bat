@echo off
set IMAGE="box_fw.v107.bin"
rem Back to the previous firmware, for the bootloaders that judge by the load log.
call flash_steps.bat flash_to_log %IMAGE%
