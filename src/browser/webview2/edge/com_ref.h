#pragma once

#include <utility>

#include "browser/webview2/edge/com_call.h"

namespace pembrel::webview2 {

// One owned reference to a COM interface, released (slot 2) when it goes away.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller already owns.
  explicit ComRef(T* owned) : ptr_(owned) {}
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      reset();
      ptr_ = std::exchange(other.ptr_, nullptr);
    }
    return *this;
  }
  ~ComRef() { reset(); }

  // Takes a new reference to a pointer the caller does not own.
  static ComRef share(T* borrowed) {
    if (borrowed != nullptr) {
      callSlot(static_cast<void*>(borrowed), 1);
    }
    return ComRef(borrowed);
  }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

  // The cell an out-parameter call fills; any reference held before is released first.
  T** put() {
    reset();
    return &ptr_;
  }

  void reset() {
    if (T* old = std::exchange(ptr_, nullptr)) {
      callSlot(static_cast<void*>(old), 2);
    }
  }

 private:
  T* ptr_ = nullptr;
};

}  // namespace pembrel::webview2
