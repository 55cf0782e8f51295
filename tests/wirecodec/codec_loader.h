#pragma once
// Loads the built Wirecodec from bin/ and calls its entry points directly,
// without the class registry.
#include "platform/classregistry.h"
#include "tests/support/testsite.h"
#include "wirecodec/potocol_iface.h"

#include <QLibrary>
#include <gtest/gtest.h>
#include <memory>

namespace kva::test {

inline QString codecPath() { return binDir() + "/libWirecodec.so"; }

// Resolves one entry point of the built library (which stays loaded).
template <class Fn>
Fn codecEntry(const char* name) {
    QLibrary lib(codecPath());
    if (!lib.load()) {
        ADD_FAILURE() << "cannot load " << qPrintable(codecPath()) << ": " << qPrintable(lib.errorString());
        return nullptr;
    }
    return reinterpret_cast<Fn>(lib.resolve(name));
}

inline std::unique_ptr<wire::IPotocol> newCodec() {
    auto get = codecEntry<com::DllGetClassObjectFn>("DllGetClassObject");
    if (!get) return nullptr;
    void* p = nullptr;
    EXPECT_EQ(get(wire::CLSID_Potocol, wire::IID_IPotocol, &p), com::S_OK);
    return std::unique_ptr<wire::IPotocol>(static_cast<wire::IPotocol*>(p));
}

inline com::HRESULT registerCodec() {
    auto reg = codecEntry<com::DllRegisterServerFn>("DllRegisterServer");
    return reg ? reg() : com::E_FAIL;
}

} // namespace kva::test
