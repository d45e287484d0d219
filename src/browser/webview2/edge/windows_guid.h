#pragma once

#include <windows.h>

#include "browser/webview2/edge/guid.h"

namespace pembrel::webview2 {

// Field-wise conversions between the portable GUID and the Windows one (same layout).
inline GUID fromWindowsGuid(const ::GUID& id) {
  GUID guid;
  guid.Data1 = static_cast<std::uint32_t>(id.Data1);
  guid.Data2 = id.Data2;
  guid.Data3 = id.Data3;
  for (std::size_t i = 0; i < 8; ++i) {
    guid.Data4[i] = id.Data4[i];
  }
  return guid;
}

inline ::GUID toWindowsGuid(const GUID& guid) {
  ::GUID id;
  id.Data1 = guid.Data1;
  id.Data2 = guid.Data2;
  id.Data3 = guid.Data3;
  for (std::size_t i = 0; i < 8; ++i) {
    id.Data4[i] = guid.Data4[i];
  }
  return id;
}

}  // namespace pembrel::webview2
