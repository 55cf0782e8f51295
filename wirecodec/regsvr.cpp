// kva-regsvr: registers (or with -u unregisters) the classes of component
// libraries by loading each one and calling its DllRegisterServer or
// DllUnregisterServer. The build runs it on Wirecodec.
//
//   kva-regsvr [-u] [-s] <library>...
//   -u  unregister   -s  silent (errors only)
// Exit code 0 when every library succeeded, 1 otherwise.
#include "platform/classregistry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <cstdio>

using namespace kva::com;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool unregister = false, silent = false;
    QStringList libraries;
    for (const QString& a : app.arguments().mid(1)) {
        if (a == QLatin1String("-u")) unregister = true;
        else if (a == QLatin1String("-s")) silent = true;
        else libraries << a;
    }
    if (libraries.isEmpty()) {
        std::fprintf(stderr, "usage: kva-regsvr [-u] [-s] <library>...\n");
        return 2;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    int failures = 0;
    for (const QString& path : libraries) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        QLibrary lib(absolute);
        if (!lib.load()) {
            std::fprintf(stderr, "kva-regsvr: %s\n", qPrintable(lib.errorString()));
            ++failures;
            continue;
        }
        auto fn = reinterpret_cast<DllRegisterServerFn>(lib.resolve(entry));
        if (!fn) {
            std::fprintf(stderr, "kva-regsvr: %s has no %s\n", qPrintable(absolute), entry);
            ++failures;
            continue;
        }
        const HRESULT hr = fn();
        if (!succeeded(hr)) {
            std::fprintf(stderr, "kva-regsvr: %s of %s failed: %s\n", entry, qPrintable(absolute),
                         qPrintable(describe(hr)));
            ++failures;
        } else if (!silent) {
            std::printf("%s of %s succeeded (%s); registry: %s\n", entry, qPrintable(absolute),
                        qPrintable(describe(hr)), qPrintable(registryFile()));
        }
    }
    return failures ? 1 : 0;
}
