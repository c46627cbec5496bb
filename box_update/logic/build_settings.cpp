/*
 * Hands the window its closing web address and stall limit, both fixed at build time.
 */
#include "box_update/logic/build_settings.h"

namespace box_update {

const char* ClosingWebAddress() { return BOX_WEB_ADDRESS; }

std::chrono::seconds StallLimit() { return std::chrono::seconds(BOX_STALL_SECONDS); }

}  // namespace box_update
