// The search for a bootloader that both loaders run while searching.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "loader_common/loader_state.h"

namespace loader {

using ProductCheck = bool (*)(std::string_view product_string);
// Both loaders' search: scan each product id of `order` until one finds a
// device, pausing after each id whether scanned or not; select entry 0 and
// classify it.
void SearchForBootloader(LoaderSession& session, std::span<const std::uint16_t> order,
                         ProductCheck recognised);

}  // namespace loader
