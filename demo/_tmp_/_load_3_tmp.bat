#!/bin/sh
IMAGE="box_fw.v108.bin"
# The update for the bootloader "F KAVORIN #1": the firmware, then the companion
# image v_107_5_enc.bin (or, where there is none, the firmware once more, so
# that the box holds it after two clean passes).
. ./flash_steps.sh
SECOND=v_107_5_enc.bin
[ -f "$SECOND" ] || SECOND="$IMAGE"
flash_to_log "$IMAGE" "$SECOND"
