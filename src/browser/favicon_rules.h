#pragma once

#include <cstddef>

// Page icons that the host reads from the engine and puts into every published state.
namespace pembrel::browser {

// Icons of this size or more are no page icons; reading stops before the buffer reaches it.
inline constexpr std::size_t kMaxFaviconBytes = 1 << 20;

// True when an icon of `size` PNG bytes replaces the tab's icon: an empty icon, or one of 1 MiB
// or more, leaves the previous icon in place.
bool faviconSizeAccepted(std::size_t size);

}  // namespace pembrel::browser
