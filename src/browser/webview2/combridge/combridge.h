#pragma once

// In-process COM objects made from ordinary C++ objects. Each COM interface is registered once
// with its identifier, its parent interface and its methods; an object made from one or more
// implementations then answers QueryInterface for every registered interface it implements,
// counts its references, and routes every native call to the implementation behind the
// interface pointer.

#include <windows.h>

#include <atomic>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace pembrel::webview2::combridge {

// The base of every implementation interface. An implementation interface is an abstract class
// with a static `kInterfaceName` and, for each COM method from slot 3 on, a virtual member
// function with the method's native arguments returning HRESULT.
class IUnknownImpl {
 public:
  static constexpr std::string_view kInterfaceName = "IUnknown";
  virtual ~IUnknownImpl() = default;
};

// A native entry point in a COM function table.
using ComProc = void*;

// One registered interface.
struct VTable {
  const VTable* Parent = nullptr;
  std::string Name;
  std::string ComGUID;            // canonical: braces, upper case, 8-4-4-4-12
  ComProc* ComVTable = nullptr;   // in fixed global memory, lives for the whole process
  std::vector<ComProc> ComProcs;  // the parent's entries, then this interface's methods
};

namespace detail {

[[noreturn]] void fatal(const std::string& message);

// Registers `name` below `parentName`; ends the process with the registration error on misuse.
void registerVTable(std::string_view name, std::string_view parentName, bool implementsParent,
                    std::string_view guid, std::initializer_list<ComProc> methods);

// The implementation behind an interface pointer, kept alive for the caller; null when the
// pointer belongs to no live object.
std::shared_ptr<IUnknownImpl> resolve(void* ref);

template <typename T, auto Method>
struct Entry;

template <typename T, typename... Args, HRESULT (T::*Method)(Args...)>
struct Entry<T, Method> {
  static HRESULT STDMETHODCALLTYPE call(void* self, Args... args) {
    const std::shared_ptr<IUnknownImpl> impl = resolve(self);
    T* target = dynamic_cast<T*>(impl.get());
    if (target == nullptr) {
      return E_POINTER;
    }
    return (target->*Method)(args...);
  }
};

struct Object;

}  // namespace detail

// The native entry of one implementation method, for RegisterVTable.
template <typename T, auto Method>
ComProc method() {
  return reinterpret_cast<ComProc>(&detail::Entry<T, Method>::call);
}

// Registers interface T (a subclass of TParent) under `guid` with its methods in slot order.
template <typename T, typename TParent>
void RegisterVTable(std::string_view guid, std::initializer_list<ComProc> methods) {
  detail::registerVTable(T::kInterfaceName, TParent::kInterfaceName, std::is_base_of_v<TParent, T>,
                         guid, methods);
}

// The registered interface of that name, or null.
const VTable* findVTable(std::string_view name);

// The program-side handle of one COM object: it holds one reference, given up by Close() or
// when the handle goes away.
class ComObject {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  ~ComObject() { Close(); }

  // The interface pointer of the main interface, without a new reference.
  void* Ref() const;
  // Gives up the handle's reference; later calls do nothing.
  void Close();

 private:
  friend std::unique_ptr<ComObject> newObject(
      std::vector<std::pair<std::string_view, std::shared_ptr<IUnknownImpl>>> impls);
  ComObject(std::shared_ptr<detail::Object> object, void* ref);

  std::shared_ptr<detail::Object> obj_;
  void* ref_;
  std::atomic<std::int32_t> closed_{0};
};

std::unique_ptr<ComObject> newObject(
    std::vector<std::pair<std::string_view, std::shared_ptr<IUnknownImpl>>> impls);

// An object with one implementation, whose main interface is T.
template <typename T>
std::unique_ptr<ComObject> New(std::shared_ptr<T> impl) {
  return newObject({{T::kInterfaceName, std::move(impl)}});
}

// An object with three implementations; the main interface is T1's.
template <typename T1, typename T2, typename T3>
std::unique_ptr<ComObject> New3(std::shared_ptr<T1> a, std::shared_ptr<T2> b,
                                std::shared_ptr<T3> c) {
  return newObject({{T1::kInterfaceName, std::move(a)},
                    {T2::kInterfaceName, std::move(b)},
                    {T3::kInterfaceName, std::move(c)}});
}

// The implementation behind an interface pointer as the interface a method expects; null when
// the pointer is unknown or belongs to another implementation.
template <typename T>
std::shared_ptr<T> Resolve(void* ref) {
  return std::dynamic_pointer_cast<T>(detail::resolve(ref));
}

// The references counted on the object behind `ref` (for tests and diagnostics); 0 when the
// pointer belongs to no live object.
std::int32_t referenceCount(void* ref);

// How many objects are alive (for tests and diagnostics).
std::size_t liveObjects();

}  // namespace pembrel::webview2::combridge
