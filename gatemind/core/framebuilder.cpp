#include "gatemind/core/framebuilder.h"

#include "platform/classregistry.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

namespace gm::Module1 {
namespace {

QMutex g_mutex;
// Never destroyed at exit: the library that made it may be finalised first.
kva::wire::IPotocol* g_builder = nullptr;
bool g_reported = false;

void report(const QString& reason) {
    // Only what needs the library stops: the frames the console builds
    // itself (polling the newer controllers, the clock pass, the record
    // memory commands) still go out.
    const QString text =
        QStringLiteral("The frame library Wirecodec cannot be used: %1.\n"
                       "Until it can, the record downloads of the older controllers and the uploads to the "
                       "controllers stop (the command window's jobs, its clock setting without seconds among "
                       "them), online verification refuses every card, and no card is read to add employees. "
                       "Polling the newer controllers and the start-up clock pass go on.\n"
                       "Build the programs again, or register it with: kva-regsvr <path>/libWirecodec.so")
            .arg(reason);
    kva::logError(QStringLiteral("FrameBuilder / create %1").arg(QLatin1String(kva::wire::ProgID_Potocol)), text);
    auto show = [text] { kva::MsgBox(text, kva::vbOKOnly | kva::vbCritical); };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) show();
    else QMetaObject::invokeMethod(app, show, Qt::QueuedConnection); // a job never waits on the operator
}

} // namespace

const kva::wire::IPotocol* FrameBuilder() {
    QString failure;
    {
        QMutexLocker lock(&g_mutex);
        if (g_builder) return g_builder;
        void* object = nullptr;
        QString error;
        const kva::com::HRESULT hr = kva::com::createInstance(QString::fromLatin1(kva::wire::CLSID_Potocol),
                                                              QString::fromLatin1(kva::wire::IID_IPotocol),
                                                              &object, &error);
        if (kva::com::succeeded(hr) && object) {
            g_builder = static_cast<kva::wire::IPotocol*>(object);
            g_reported = false;
            return g_builder;
        }
        // Every poll of an older controller asks again: the operator hears
        // of it once, whatever reason the next tries give.
        if (g_reported) return nullptr;
        g_reported = true;
        failure = error.isEmpty() ? kva::com::describe(hr) : error;
    }
    report(failure); // outside the lock: the box may run a nested event loop
    return nullptr;
}

void ReleaseFrameBuilder() {
    QMutexLocker lock(&g_mutex);
    delete g_builder;
    g_builder = nullptr;
    g_reported = false;
}

} // namespace gm::Module1
