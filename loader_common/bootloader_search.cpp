#include "loader_common/bootloader_search.h"

#include "contracts/bootloaders.h"
#include "contracts/log_lines.h"
#include "loader_common/append_log.h"
#include "loader_common/search_pauses.h"
#include "loader_common/text_helpers.h"

namespace loader {

void SearchForBootloader(LoaderSession& session, std::span<const std::uint16_t> order,
                         ProductCheck recognised) {
  session.connected = false;
  session.vendor_id = contracts::kVendorId;
  std::string problem;
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Once a scan found a device the later ids are not asked, but their pause
    // is kept: the search takes as long either way.
    if (i == 0 || session.count == 0) {
      session.product_id = order[i];
      session.hid.Scan(session.table, session.count, session.vendor_id, session.product_id);
      if (problem.empty()) problem = session.hid.ScanProblem();
    }
    session.sleeper.SleepMs(kSearchPauses.after_scan_ms);
  }
  if (session.count == 0) {
    // A box this user may not open is no silent "nothing found": said once,
    // even when a pass in between sees no node at all.
    if (!problem.empty() && problem != session.scan_problem) {
      AppendLogLine(kSendLog, contracts::kScanProblem + problem);
      session.scan_problem = problem;
    }
    return;
  }

  session.selected = session.table[0];
  const std::string product = session.selected.ProductString();
  session.state = LoaderState::Unrecognised;
  if (recognised(product)) {
    session.state = LoaderState::Connected;
    session.connected = true;
  }
  AppendLogLine(kSendLog, std::string(contracts::kBoxTaken) + "  PID=x" + UpperHex(session.product_id) +
                              " VID=x" + UpperHex(session.vendor_id) + " " + product);
}

}  // namespace loader
