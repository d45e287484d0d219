#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pembrel::webview2 {

// An interface identifier in the Windows layout (16 bytes). It is declared here rather than
// taken from the Windows headers so that its text forms are the same on every platform.
struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::array<std::uint8_t, 8> Data4{};

  friend bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16, "GUID must have the Windows layout");

// Parses 32 hexadecimal digits, the 36-character form with dashes at 8, 13, 18 and 23, or that
// form between braces; either letter case. Anything else gives none.
std::optional<GUID> NewGUID(std::string_view text);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case; none gives the all-zero GUID.
std::string guidString(const std::optional<GUID>& guid);

// The eight upper-case hexadecimal digits of a 32-bit value, most significant first.
void putUint32Hex(std::string& out, std::uint32_t value);

// The identifier of IUnknown, which every COM object answers for.
inline constexpr GUID kIUnknownGUID{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

}  // namespace pembrel::webview2
