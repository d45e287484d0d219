#pragma once

// The errno a POSIX system gives for the same failure as a Windows system error code, so code
// that words its messages from errno reads the same on both.
namespace pembrel {

int posixErrorOf(unsigned long code);

}  // namespace pembrel
