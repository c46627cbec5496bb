// A handle of a system library that this program owns, freed by that
// library's one call when it goes: libcrypto's objects, udev's, CNG's keys and
// hashes, GDI's fonts and icons. Every such handle is a pointer (or, on
// Windows, a pointer in a typedef), so one unique_ptr serves them all; null
// means none and is never freed. Handles of another shape keep their own
// owner: a Windows HANDLE has two "none" values (OwnedHandle, handle_win.h),
// a file descriptor is a number.
#pragma once

#include <memory>
#include <type_traits>

namespace platform {

template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* handle) const {
    Free(handle);
  }
};

// Owned<EVP_PKEY*, EVP_PKEY_free>, Owned<HFONT, DeleteObject>, ...
template <typename Handle, auto Free>
using Owned = std::unique_ptr<std::remove_pointer_t<Handle>, FreeWith<Free>>;

}  // namespace platform
