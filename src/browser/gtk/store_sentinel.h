#pragma once

// The store sentinel rules are platform-free and live in browser/store_sentinel.h; this name
// stays for the GUI tests that still include it from here.
#include "browser/store_sentinel.h"
