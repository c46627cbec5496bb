#!/bin/sh
IMAGE="box_fw.v107.bin"
# Back to the previous firmware, for the bootloaders that judge by the load log.
. ./flash_steps.sh
flash_to_log "$IMAGE"
