// What the build decides for the window (CMake cache settings, README's
// "Building"): read here and nowhere else. The keys the window trusts
// (BOX_TRUSTED_KEYS) are compiled into BuiltInTrustedKeys (package_trust.h).
#pragma once

#include <chrono>

namespace box_update {

// The web page named in the closing message (BOX_WEB_ADDRESS).
const char* ClosingWebAddress();
// How long a running update may show no new bytes before the window says it
// has stalled (BOX_STALL_SECONDS).
std::chrono::seconds StallLimit();

}  // namespace box_update
