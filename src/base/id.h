#pragma once

#include <string>

namespace pembrel {

// A new random identifier: 24 lower-case hexadecimal digits from 12 bytes of the operating
// system's cryptographic random source. A failing random source ends the program: nothing
// sensible can continue without unique identifiers.
std::string newID();

// `count` bytes from the cryptographic random source, as lower-case hexadecimal.
std::string randomHex(size_t count);

}  // namespace pembrel
