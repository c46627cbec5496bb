// TForm1's watch on a box that leaves the bus during the image: what the
// device monitor and the progress file say while the script runs, which
// transfer that breaks for the verdict, and the note after a failed one.
#include "box_update/logic/unit1.h"

#include "contracts/log_lines.h"
#include "util/text_search.h"

namespace box_update {

std::optional<progress::ProgressRecord> TForm1::ReadProgressRecord() const {
  const auto content = ports_.files.ReadBytes(progress::kProgressFile);
  return content ? progress::ParseProgress(*content) : std::nullopt;
}

void TForm1::WatchDeparture(bool Arrival) {
  // After Stop the loader is being ended: what the box does then breaks
  // nothing the user has not already given up.
  if (stopping_) return;
  if (Arrival) {
    departures_.Arrived();
    return;
  }
  // Read now, not at the last tick: an image may have started or ended since.
  const auto record = ReadProgressRecord();
  const auto transfer = record ? TransferUnderWay(*record) : DepartureWatch::Transfer::Image;
  departures_.Left(record, BoxTakenThisRun(), transfer);
}

DepartureWatch::Transfer TForm1::TransferUnderWay(const progress::ProgressRecord& record) const {
  using Transfer = DepartureWatch::Transfer;
  if (Contains(Bat_Run, kScript2_2) || Contains(Bat_Run, kScript3)) {
    // The load log's first image is the one, its second the second image;
    // each image's "read file" line is logged before its first record.
    const std::string log = ports_.files.ReadBytes(contracts::kLoadLog).value_or("");
    int started = 0;
    for (const auto& line : SplitLines(log)) {
      if (Contains(line, contracts::kLoadPosition)) ++started;
    }
    return started == 2 ? Transfer::SecondImage : Transfer::Image;
  }
  // The main script leaves a marker per image: the second image's is its own.
  return record.image == contracts::kSecondImage ? Transfer::SecondImage : Transfer::Image;
}

bool TForm1::BoxTakenThisRun() const {
  const std::string log = ports_.files.ReadBytes(contracts::kSendLog).value_or("");
  // A script may delete the send log when it starts: then all of it is this run's.
  const std::size_t from = log.size() >= send_log_before_ ? send_log_before_ : 0;
  for (const auto& line : SplitLines(log.substr(from))) {
    if (line.rfind(contracts::kBoxTaken, 0) == 0) return true;
  }
  return false;
}

TForm1::Broken TForm1::BrokenByDeparture(bool second_judged) const {
  using Transfer = DepartureWatch::Transfer;
  const bool second = departures_.Broke(Transfer::SecondImage);
  // The box holds a broken image either way: a transfer the verdict does not
  // judge must not let it call the update a success.
  return {departures_.Broke(Transfer::Image) || (second && !second_judged), second && second_judged};
}

void TForm1::ReportDeparture(bool verdict_failed) {
  if (verdict_failed && departures_.LeftAfterTaken()) ShowNotice(texts::kDisconnectedDuringUpdate);
  departures_.Start();
}

}  // namespace box_update
