#!/bin/sh
IMAGE="box_fw.v108.bin"
# The update for the bootloader "F HID Bootloader". When v_107_5_enc.bin lies
# here too, it goes first; box_update then judges both transfers.
. ./flash_steps.sh
if [ -f v_107_5_enc.bin ]; then flash_to_marker v_107_5_enc.bin _load_T.tmp; pause_for_restart; fi
flash_to_marker "$IMAGE" _load_Y.tmp
