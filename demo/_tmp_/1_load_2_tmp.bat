#!/bin/sh
IMAGE="box_fw.v107.bin"
# Back to the previous firmware, for the bootloader "F HID Bootloader".
. ./flash_steps.sh
flash_to_marker "$IMAGE" _load_Y.tmp
