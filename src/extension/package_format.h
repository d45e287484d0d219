#pragma once

#include <string_view>

namespace pembrel::extension {

// Every ZIP archive, and so the payload of every extension package, starts with these bytes.
inline constexpr std::string_view kZipSignature{"PK\3\4", 4};

// The store's own verification data inside its packages; never installed.
inline constexpr std::string_view kMetadataFolder = "_metadata";

}  // namespace pembrel::extension
