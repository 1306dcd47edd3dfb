// What every COM object of ours shares: QueryInterface for its one interface, and a reference
// count that deletes the object when its last reference is released.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <ole2.h>

namespace jvtmerge::win32 {

// Derive as `class Target final : public ComObject<IDropTarget, IID_IDropTarget>`; the object
// starts with one reference, its creator's.
template <class Interface, const IID& InterfaceId> class ComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (id == IID_IUnknown || id == InterfaceId) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

private:
    ULONG references_ = 1;
};

} // namespace jvtmerge::win32
