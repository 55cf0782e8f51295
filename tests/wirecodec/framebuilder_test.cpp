// The console's shared frame builder, created through the class registry.
#include "gatemind/core/framebuilder.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "tests/wirecodec/codec_loader.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <atomic>
#include <vector>

using namespace kva;
using gm::Module1::FrameBuilder;

namespace {

// Checks how the shared frame builder behaves when its class cannot be created, when a worker
// thread asks for it and when several threads ask together. BoxRecorder takes the place of the
// message box: while it lives, calls are stored with the thread they came on and answered with
// vbOK, and its destructor removes the handler, which holds a pointer to it. The builder is kept
// between calls, so the tests release it first and start without an object left over from another
// test.
struct BoxRecorder {
    BoxRecorder() {
        setMsgBoxHandler([this](const MsgBoxCall& call) {
            calls.push_back(call);
            onUiThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
            return int(vbOK);
        });
    }
    ~BoxRecorder() { setMsgBoxHandler({}); }
    std::vector<MsgBoxCall> calls;
    std::vector<bool> onUiThread;
};

// A log that cannot be opened gives an empty string, so a search in it finds nothing.
QString errorLogText() {
    QFile f(errorLogFile());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(FrameBuilder, UnregisteredClassIsReportedOnceAndGivesNoObject) {
    test::TestSite site;
    gm::Module1::ReleaseFrameBuilder();
    BoxRecorder boxes;
    EXPECT_EQ(FrameBuilder(), nullptr);
    // Ends the test when no box was recorded, since the lines below read calls[0].
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_TRUE(boxes.calls[0].prompt.contains("Wirecodec")) << qPrintable(boxes.calls[0].prompt);
    EXPECT_TRUE(boxes.calls[0].prompt.contains("not registered")) << qPrintable(boxes.calls[0].prompt);
    // It says what stops, and that the rest goes on.
    EXPECT_TRUE(boxes.calls[0].prompt.contains("the record downloads of the older controllers and the uploads"));
    EXPECT_TRUE(boxes.calls[0].prompt.contains("Polling the newer controllers and the start-up clock pass go on"));
    EXPECT_TRUE(boxes.calls[0].style & vbCritical);
    EXPECT_TRUE(errorLogText().contains("not registered")) << qPrintable(errorLogText());

    // The polling loop asks every second: the failure is not repeated, even
    // when the reason changes (the registry now names a library that is gone).
    EXPECT_EQ(FrameBuilder(), nullptr);
    ASSERT_TRUE(com::registerClass({QString::fromLatin1(wire::CLSID_Potocol), QString::fromLatin1(wire::ProgID_Potocol),
                                    "Potocol", site.path("gone/libWirecodec.so")}));
    EXPECT_EQ(FrameBuilder(), nullptr);
    EXPECT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(errorLogText().count("cannot be used"), 1);

    // Once registered, the next call creates it, and it is kept.
    ASSERT_EQ(test::registerCodec(), com::S_OK);
    const wire::IPotocol* codec = FrameBuilder();
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(FrameBuilder(), codec);
    EXPECT_EQ(codec->ReceiverData("1"), QByteArray("\x05") + "DO01");
    EXPECT_THROW(codec->FunctionCode("01", "2x"), wire::FrameArgumentError);
    EXPECT_EQ(boxes.calls.size(), 1u);
    gm::Module1::ReleaseFrameBuilder();
}

TEST(FrameBuilder, AFailureOnTheLinkThreadShowsItsBoxOnTheUiThread) {
    test::TestSite site;
    gm::Module1::ReleaseFrameBuilder();
    BoxRecorder boxes;
    // A made-up address that is never followed; the null found later shows that the thread did
    // store its result.
    const wire::IPotocol* got = reinterpret_cast<const wire::IPotocol*>(0x1);
    QThread* link = QThread::create([&] { got = FrameBuilder(); });
    link->start();
    // The UI thread stands still here and handles no events, so a link thread that waited for its
    // box to be answered would run into the ten seconds.
    ASSERT_TRUE(link->wait(10000));
    delete link;
    EXPECT_EQ(got, nullptr);
    EXPECT_TRUE(boxes.calls.empty()); // posted, not shown on the link thread
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_TRUE(boxes.onUiThread[0]);
}

TEST(FrameBuilder, ThreadsThatAskAtOnceShareOneObject) {
    test::TestSite site;
    gm::Module1::ReleaseFrameBuilder();
    ASSERT_EQ(test::registerCodec(), com::S_OK);
    std::vector<const wire::IPotocol*> seen(4, nullptr);
    std::vector<QThread*> threads;
    // The index is captured by value and the vector keeps its size, so the threads write to
    // separate elements and need no lock.
    for (int i = 0; i < 4; ++i) threads.push_back(QThread::create([&seen, i] { seen[i] = FrameBuilder(); }));
    for (QThread* t : threads) t->start();
    for (QThread* t : threads) {
        ASSERT_TRUE(t->wait(10000));
        delete t;
    }
    // Without this check four null results would pass as one shared object.
    ASSERT_NE(seen[0], nullptr);
    for (const wire::IPotocol* p : seen) EXPECT_EQ(p, seen[0]);
    gm::Module1::ReleaseFrameBuilder();
}
