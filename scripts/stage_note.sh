# Sourced by the test command's stages: stage_note TEXT prints a line about
# what the stage left out on this machine and hands it to the test command's
# table (BOX_STAGE_NOTES names the file), so a part not run is never taken
# for a part that passed.
stage_note() {
  echo "-- $*"
  if [ -n "${BOX_STAGE_NOTES:-}" ]; then echo "$*" >>"$BOX_STAGE_NOTES"; fi
}
