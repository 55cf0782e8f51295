// The library's four entry points, with the COM names and roles: register and
// unregister the class Potocol in the class registry, hand out an object, and
// tell whether any object is still alive.
#include "platform/classregistry.h"
#include "wirecodec/potocol.h"

#include <QFileInfo>
#include <dlfcn.h>
#include <new>

#define WIRECODEC_EXPORT extern "C" __attribute__((visibility("default")))

using namespace kva::com;

namespace {

// The path this library was loaded from, as the loader knows it.
QString ownPath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ownPath), &info) || !info.dli_fname) return QString();
    const QFileInfo fi(QString::fromLocal8Bit(info.dli_fname));
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? fi.absoluteFilePath() : canonical;
}

void warn(const QString& text) { qWarning("Wirecodec: %s", qPrintable(text)); }

} // namespace

WIRECODEC_EXPORT HRESULT DllRegisterServer() {
    const QString path = ownPath();
    if (path.isEmpty()) {
        warn(QStringLiteral("cannot tell where the library was loaded from"));
        return SELFREG_E_CLASS;
    }
    QString error;
    if (!registerClass({QString::fromLatin1(kva::wire::CLSID_Potocol), QString::fromLatin1(kva::wire::ProgID_Potocol),
                        QStringLiteral("Potocol"), path},
                       &error)) {
        warn(error);
        return SELFREG_E_CLASS;
    }
    return S_OK;
}

// Removes the registration only when it names this very library: another
// build's copy may own it now.
WIRECODEC_EXPORT HRESULT DllUnregisterServer() {
    QString error;
    const HRESULT hr = unregisterClass(QString::fromLatin1(kva::wire::CLSID_Potocol), ownPath(), &error);
    if (!succeeded(hr)) warn(error);
    return hr;
}

// Hands out a new Potocol, owned by the caller (delete through IPotocol).
WIRECODEC_EXPORT HRESULT DllGetClassObject(const char* clsid, const char* iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!clsid || !iid) return E_INVALIDARG;
    if (normalizeId(QString::fromLatin1(clsid)) != normalizeId(QString::fromLatin1(kva::wire::CLSID_Potocol)))
        return CLASS_E_CLASSNOTAVAILABLE;
    if (normalizeId(QString::fromLatin1(iid)) != normalizeId(QString::fromLatin1(kva::wire::IID_IPotocol)))
        return E_NOINTERFACE;
    auto* p = new (std::nothrow) kva::wire::Potocol;
    if (!p) return E_OUTOFMEMORY;
    *object = static_cast<kva::wire::IPotocol*>(p);
    return S_OK;
}

WIRECODEC_EXPORT HRESULT DllCanUnloadNow() {
    return kva::wire::Potocol::liveObjects() == 0 ? S_OK : S_FALSE;
}
