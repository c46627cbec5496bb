// TForm1's progress around a script run: the stale progress file goes before
// the script starts, the timer shows the loader's progress while it runs, and
// a line says when the update step has ended.
#include "box_update/logic/unit1.h"
#include "contracts/progress_format.h"

namespace box_update {

void TForm1::ProgressTick() {
  if (!running_) return;
  ShowProgress();
  WatchTick();
}

void TForm1::BeginProgress() {
  // A record left by an earlier run would show as this run's progress.
  ports_.files.Remove(progress::kProgressFile);
  progress_.Start();
  departures_.Start();
}

void TForm1::ShowProgress() { ports_.view.ShowProgress(progress_.Poll()); }

void TForm1::EndProgress() {
  // A departure just before the end may have had no tick since: the record
  // the loader left decides it.
  departures_.Progress(ReadProgressRecord());
  ProgressDisplay ended;
  ended.stage = ProgressStage::Ended;
  ended.label = {kUpdateStepEnded};
  ports_.view.ShowProgress(ended);
}

}  // namespace box_update
