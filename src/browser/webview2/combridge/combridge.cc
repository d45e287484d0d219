/*
 * Builds COM objects that native code can call from C++ implementations. registerVTable() fills a
 * registry of flat method tables, parents before children, and newObject() gives each
 * implementation a small block that points to its table. The address of that block is the
 * interface pointer, and a second registry maps it back to the shared Object, which is how
 * QueryInterface, AddRef, Release and resolve() find their target from a bare pointer. When the
 * count reaches zero, Release unmaps the blocks and frees them. The object registry's lock and an
 * object's own lock are never held together, so they cannot deadlock against each other.
 */
#include "browser/webview2/combridge/combridge.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "browser/webview2/edge/guid.h"
#include "browser/webview2/edge/windows_guid.h"

namespace pembrel::webview2::combridge {

namespace detail {

// Ends the process for broken invariants. Callers rely on it not returning: they go on to use the
// pointer or count they have just checked.
void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

// One implementation of one object, and the one-word block whose address is its interface
// pointer.
struct InterfaceDesc {
  // Allocated by newObject() and freed by iUnknownRelease() when the count reaches zero.
  void** ref = nullptr;
  std::shared_ptr<IUnknownImpl> impl;
};

// The mutex guards the count. The two containers are filled before the object enters the registry
// and stay unchanged afterwards, so indexes stored in `ifces` remain valid.
struct Object {
  std::mutex l;
  // The first reference belongs to the ComObject that newObject() returns; Close() gives it up.
  std::int32_t refCount = 1;
  std::map<std::string, std::size_t> ifces;  // identifier text -> index in ifcesImpl
  std::vector<InterfaceDesc> ifcesImpl;      // entry 0 is the object's IUnknown
};

}  // namespace detail

namespace {

using detail::fatal;
using detail::Object;

// Tables are added but never removed, so raw VTable pointers held as parents or returned by
// findVTable() stay valid. The transparent comparator allows lookups by string_view without
// building a string.
struct InterfaceRegistry {
  std::mutex lock;
  std::map<std::string, std::unique_ptr<VTable>, std::less<>> byName;
};

// An object appears here once for each of its interface pointers, all entries sharing one Object.
struct ObjectRegistry {
  std::shared_mutex lock;
  std::map<void*, std::shared_ptr<Object>> byRef;
};

ObjectRegistry& objects() {
  static ObjectRegistry registry;
  return registry;
}

// Returns a shared copy, so the Object and its mutex outlive the registry lock even if another
// thread drops the last reference meanwhile. Callers must therefore check the count again under
// the object's own lock. Unknown pointers give null.
std::shared_ptr<Object> findObject(void* ref) {
  ObjectRegistry& registry = objects();
  std::shared_lock lock(registry.lock);
  const auto found = registry.byRef.find(ref);
  return found == registry.byRef.end() ? nullptr : found->second;
}

void* globalAllocOrDie(std::size_t bytes) {
  // GMEM_FIXED makes the returned handle the memory address itself, so no GlobalLock is needed.
  void* memory = ::GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes);
  if (memory == nullptr) {
    fatal("globalAlloc failed");
  }
  return memory;
}

void globalFreeOrDie(void* memory) {
  // GlobalFree returns null on success and the handle on failure.
  if (::GlobalFree(memory) != nullptr) {
    fatal("globalFree failed");
  }
}

// The identifier arrives as a pointer (REFIID is one in the native ABI) so that a null one can
// be refused rather than dereferenced.
HRESULT STDMETHODCALLTYPE iUnknownQueryInterface(void* self, const ::GUID* requested, void** out) {
  if (requested == nullptr || out == nullptr) {
    return E_INVALIDARG;
  }
  const std::shared_ptr<Object> object = findObject(self);
  if (!object) {
    *out = nullptr;
    return E_POINTER;
  }
  // The text must have the same form as the keys of `ifces`, which also come from guidString().
  const std::string text = guidString(fromWindowsGuid(*requested));
  std::lock_guard lock(object->l);
  // The last reference may have gone between the lookup and this lock; raising the count again
  // would hand out a block that is about to be freed.
  if (object->refCount <= 0) {
    fatal("call on released com object");
  }
  const auto found = object->ifces.find(text);
  if (found == object->ifces.end()) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The count belongs to the whole object, not to one interface, so the caller may release it
  // through whichever of the object's pointers it holds.
  ++object->refCount;
  *out = object->ifcesImpl[found->second].ref;
  return S_OK;
}

ULONG STDMETHODCALLTYPE iUnknownAddRef(void* self) {
  const std::shared_ptr<Object> object = findObject(self);
  if (!object) {
    return 0;
  }
  std::lock_guard lock(object->l);
  if (object->refCount <= 0) {
    fatal("call on destroyed com object");
  }
  return static_cast<ULONG>(++object->refCount);
}

ULONG STDMETHODCALLTYPE iUnknownRelease(void* self) {
  const std::shared_ptr<Object> object = findObject(self);
  if (!object) {
    return 0;
  }
  std::int32_t count;
  // The addresses are copied out under the object's lock, so that unmapping and freeing can happen
  // after it is dropped.
  std::vector<void**> blocks;
  {
    std::lock_guard lock(object->l);
    if (object->refCount <= 0) {
      fatal("call on destroyed com object");
    }
    count = --object->refCount;
    if (count == 0) {
      for (const detail::InterfaceDesc& desc : object->ifcesImpl) {
        blocks.push_back(desc.ref);
      }
    }
  }
  // Unmapping comes before freeing. The allocator may reuse a freed address at once, and a stale
  // entry would then lead calls on the new object to the dead one, since emplace() in newObject()
  // does not overwrite.
  if (count == 0) {
    {
      ObjectRegistry& registry = objects();
      std::unique_lock lock(registry.lock);
      for (void** block : blocks) {
        registry.byRef.erase(block);
      }
    }
    for (void** block : blocks) {
      globalFreeOrDie(block);
    }
  }
  return static_cast<ULONG>(count);
}

// Lays out a table as the parent's methods followed by its own. A child of IUnknown with two
// methods gets five slots: QueryInterface, AddRef and Release at 0 to 2, its own at 3 and 4. That
// shared beginning lets a child's pointer serve wherever the parent's interface is expected.
VTable* addVTable(InterfaceRegistry& registry, std::string_view name, const VTable* parent,
                  std::string guid, std::initializer_list<ComProc> methods) {
  auto table = std::make_unique<VTable>();
  table->Parent = parent;
  table->Name = std::string(name);
  table->ComGUID = std::move(guid);
  if (parent != nullptr) {
    table->ComProcs = parent->ComProcs;
  }
  table->ComProcs.insert(table->ComProcs.end(), methods.begin(), methods.end());
  // Native callers index this plain array by slot number, so its order must match `ComProcs`
  // exactly.
  table->ComVTable =
      static_cast<ComProc*>(globalAllocOrDie(sizeof(ComProc) * table->ComProcs.size()));
  for (std::size_t i = 0; i < table->ComProcs.size(); ++i) {
    table->ComVTable[i] = table->ComProcs[i];
  }
  VTable* stored = table.get();
  registry.byName.emplace(std::string(name), std::move(table));
  return stored;
}

// The registry, with IUnknown registered first.
InterfaceRegistry& interfaces() {
  // The registry is allocated once and never destroyed, so tables stay usable while other statics
  // are torn down. Initialisation of a local static is thread-safe, so IUnknown is added without
  // taking the lock.
  static InterfaceRegistry* registry = [] {
    auto* created = new InterfaceRegistry;
    addVTable(
        *created, IUnknownImpl::kInterfaceName, nullptr, guidString(kIUnknownGUID),
        {reinterpret_cast<ComProc>(&iUnknownQueryInterface),
         reinterpret_cast<ComProc>(&iUnknownAddRef), reinterpret_cast<ComProc>(&iUnknownRelease)});
    return created;
  }();
  return *registry;
}

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

}  // namespace

namespace detail {

// Registers one interface under its parent. A parent must be registered before its children, and
// each broken precondition ends the process rather than leaving a table with wrong slots.
void registerVTable(std::string_view name, std::string_view parentName, bool implementsParent,
                    std::string_view guid, std::initializer_list<ComProc> methods) {
  InterfaceRegistry& registry = interfaces();
  std::lock_guard lock(registry.lock);
  const std::string prefix = "RegisterVTable " + quoted(name);
  if (!implementsParent) {
    fatal(prefix + ": " + quoted(name) + " must implement " + quoted(parentName));
  }
  if (name == IUnknownImpl::kInterfaceName) {
    fatal(prefix + " IUnknown can't be registered");
  }
  if (name == parentName) {
    fatal(prefix + ": T and TParent can't be the same type");
  }
  const auto parent = registry.byName.find(parentName);
  if (parent == registry.byName.end()) {
    fatal(prefix + ": Parent VTable " + quoted(parentName) + " not registered");
  }
  const std::optional<GUID> id = NewGUID(guid);
  if (!id) {
    fatal(prefix + ": invalid guid: " + std::string(guid));
  }
  // Stores the identifier in guidString()'s form, the form in which QueryInterface looks it up.
  addVTable(registry, name, parent->second.get(), guidString(id), methods);
}

// Finds the implementation behind one particular interface pointer, as an object may have several.
// The returned shared pointer keeps the implementation alive even if the object is released during
// the call. Null means the pointer is not registered.
std::shared_ptr<IUnknownImpl> resolve(void* ref) {
  const std::shared_ptr<Object> object = findObject(ref);
  if (!object) {
    return nullptr;
  }
  std::lock_guard lock(object->l);
  if (object->refCount <= 0) {
    fatal("call on destroyed com object");
  }
  for (const InterfaceDesc& desc : object->ifcesImpl) {
    if (desc.ref == ref) {
      return desc.impl;
    }
  }
  return nullptr;
}

}  // namespace detail

const VTable* findVTable(std::string_view name) {
  InterfaceRegistry& registry = interfaces();
  std::lock_guard lock(registry.lock);
  const auto found = registry.byName.find(name);
  return found == registry.byName.end() ? nullptr : found->second.get();
}

// Each named interface must be registered already; an unknown name ends the process. The object
// starts with one reference, owned by the returned ComObject.
std::unique_ptr<ComObject> newObject(
    std::vector<std::pair<std::string_view, std::shared_ptr<IUnknownImpl>>> impls) {
  // With IUnknown at entry 0 its identifier is mapped first, so asking for IUnknown through any
  // interface gives the same pointer, which COM uses as the object's identity.
  impls.insert(impls.begin(), {IUnknownImpl::kInterfaceName, std::make_shared<IUnknownImpl>()});
  auto object = std::make_shared<Object>();
  object->ifcesImpl.resize(impls.size());
  for (std::size_t index = 0; index < impls.size(); ++index) {
    const VTable* table = findVTable(impls[index].first);
    if (table == nullptr) {
      fatal("Unable to find vTable for " + std::string(impls[index].first));
    }
    // Maps the interface and its ancestors to this entry. For B derived from A derived from
    // IUnknown at index 1, B and A map to 1 and the walk stops at IUnknown, already mapped to 0.
    for (const VTable* current = table; current != nullptr; current = current->Parent) {
      const auto mapped = object->ifces.find(current->ComGUID);
      // An ancestor already mapped by the same implementation ends the walk, because its own
      // ancestors were handled then. Two different implementations of one interface would make
      // QueryInterface ambiguous, so that is fatal.
      if (mapped != object->ifces.end()) {
        if (current->Name == IUnknownImpl::kInterfaceName ||
            object->ifcesImpl[mapped->second].impl == impls[index].second) {
          break;
        }
        fatal("Interface '" + current->Name + "' is already implemented by another object");
      }
      object->ifces.emplace(current->ComGUID, index);
    }
    // Native code reads the method table's address from the first word behind an interface
    // pointer, so one word is enough.
    auto** block = static_cast<void**>(globalAllocOrDie(sizeof(void*)));
    *block = table->ComVTable;
    object->ifcesImpl[index] = {block, impls[index].second};
  }
  {
    // The object is published only once complete, so no lookup can meet a half-filled one.
    ObjectRegistry& registry = objects();
    std::unique_lock lock(registry.lock);
    for (const detail::InterfaceDesc& desc : object->ifcesImpl) {
      registry.byRef.emplace(desc.ref, object);
    }
  }
  // The main pointer is the first interface the caller supplied, or the plain IUnknown when the
  // list was empty.
  void* main = object->ifcesImpl.size() > 1 ? object->ifcesImpl[1].ref : object->ifcesImpl[0].ref;
  return std::unique_ptr<ComObject>(new ComObject(std::move(object), main));
}

ComObject::ComObject(std::shared_ptr<detail::Object> object, void* ref)
    : obj_(std::move(object)), ref_(ref) {}

// Adds no reference: the pointer is borrowed, and a user that outlives this ComObject must call
// AddRef itself.
void* ComObject::Ref() const {
  if (closed_.load() != 0) {
    fatal("ComObject has been released");
  }
  return ref_;
}

void ComObject::Close() {
  std::int32_t expected = 0;
  // The exchange lets exactly one call through, so repeated or concurrent calls release the
  // reference once.
  if (!closed_.compare_exchange_strong(expected, 1)) {
    return;
  }
  // References taken by native code keep the object registered after this; only the last one frees
  // its blocks.
  iUnknownRelease(ref_);
  obj_.reset();
}

std::size_t liveObjects() {
  ObjectRegistry& registry = objects();
  std::shared_lock lock(registry.lock);
  // The registry has one entry per interface pointer, so objects are told apart by address: an
  // object with three pointers counts once.
  std::set<const Object*> distinct;
  for (const auto& [ref, object] : registry.byRef) {
    distinct.insert(object.get());
  }
  return distinct.size();
}

// Gives 0 for a pointer that is not registered, including one whose object is already gone. Other
// threads may change the count as soon as it is returned.
std::int32_t referenceCount(void* ref) {
  const std::shared_ptr<Object> object = findObject(ref);
  if (!object) {
    return 0;
  }
  std::lock_guard lock(object->l);
  return object->refCount;
}

}  // namespace pembrel::webview2::combridge
