#pragma once

#include <objbase.h>

// COM for one thread of the desktop calls: the shell's "open" action and shortcut objects need
// it on the thread that calls them.
namespace pembrel::shell::win {

// Enters a single-threaded apartment for its lifetime. A thread already in COM stays as it is
// (its mode is kept and its own initialisation ends it), so the calls may come from any thread.
class ComApartment {
 public:
  ComApartment() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (SUCCEEDED(result_)) {
      ::CoUninitialize();
    }
  }

  // The initialisation's result: RPC_E_CHANGED_MODE for a thread already in another apartment.
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

}  // namespace pembrel::shell::win
