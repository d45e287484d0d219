#pragma once

#include <cstdint>

#include "base/error.h"

namespace pembrel::webview2 {

// HRESULT values the binding itself produces or checks.
inline constexpr std::int32_t kS_OK = 0;
inline constexpr std::int32_t kS_FALSE = 1;
inline constexpr std::int32_t kE_NOINTERFACE = static_cast<std::int32_t>(0x80004002);
inline constexpr std::int32_t kE_POINTER = static_cast<std::int32_t>(0x80004003);
inline constexpr std::int32_t kE_FAIL = static_cast<std::int32_t>(0x80004005);
inline constexpr std::int32_t kE_INVALIDARG = static_cast<std::int32_t>(0x80070057);

// "%08x" of a 32-bit code: eight lower-case hexadecimal digits.
std::string hex08(std::uint32_t code);

// The one error form of a failed slot-indexed call: "WebView2 HRESULT 0x%08x".
Error hresultError(std::int32_t code);

}  // namespace pembrel::webview2
