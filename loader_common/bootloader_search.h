// The search for a bootloader that both loaders run while searching.
#pragma once

#include <cstdint>
#include <string>

#include "loader_common/loader_state.h"

namespace loader {

using ProductCheck = bool (*)(const std::string& product_string);
// Both loaders' search: scan `first_pid`, then `second_pid` if nothing was
// found, pausing after each scan; select entry 0 and classify it.
void SearchForBootloader(LoaderSession& session, std::uint16_t first_pid, std::uint16_t second_pid,
                         ProductCheck recognised);

}  // namespace loader
