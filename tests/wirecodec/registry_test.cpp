// The class registry and Wirecodec's four entry points.
#include "tests/wirecodec/codec_loader.h"
#include "tests/support/patience.h"

#include <QFile>
#include <QProcess>

using namespace kva;
using namespace kva::com;

namespace {

const QString kClsid = QString::fromLatin1(wire::CLSID_Potocol);
const QString kIid = QString::fromLatin1(wire::IID_IPotocol);

// DllRegisterServer stores the canonical path of the loaded file, so the expected value has
// symlinks resolved the same way before the two are compared.
QString canonicalCodec() { return QFileInfo(test::codecPath()).canonicalFilePath(); }

// Returns the tool's exit code, or -1 when it did not start, ran past the wait or crashed, so no
// real exit code is mistaken for those. Standard error is merged into the output, which stays
// untouched when the wait fails.
int runRegsvr(const QStringList& args, QString* output = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(test::binDir() + "/kva-regsvr", args);
    if (!p.waitForFinished(kva::test::longEnough())) return -1;
    if (output) *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

TEST(ClassRegistry, RegistersFindsAndRemovesOnlyItsOwnLibrary) {
    test::TestSite site;
    EXPECT_EQ(registryFile(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/kva/classes.ini");
    const QString id = "4C0E3B52-8F3A-4D2B-9E61-0A7B1C2D3E4F"; // no braces, upper case
    // Both spellings of an id must meet in one form, lower case in braces, because the class is
    // registered below under one and looked up under the other. Text that is no UUID becomes
    // empty.
    EXPECT_EQ(normalizeId(id), "{4c0e3b52-8f3a-4d2b-9e61-0a7b1c2d3e4f}");
    EXPECT_EQ(normalizeId("not-a-uuid"), "");

    ASSERT_TRUE(registerClass({id, "Test.Thing", "Thing", "/opt/a/libthing.so"}));
    auto e = findClass("{4c0e3b52-8f3a-4d2b-9e61-0a7b1c2d3e4f}");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->library, "/opt/a/libthing.so");
    EXPECT_EQ(e->progId, "Test.Thing");
    EXPECT_EQ(e->name, "Thing");
    // ProgIDs are matched without regard to case: registered as "Test.Thing", found as
    // "test.thing".
    EXPECT_EQ(clsidFromProgId("test.thing"), normalizeId(id));

    // Registering again (another build) replaces the path and a renamed ProgID.
    ASSERT_TRUE(registerClass({id, "Test.Thing2", "Thing", "/opt/b/libthing.so"}));
    EXPECT_EQ(findClass(id)->library, "/opt/b/libthing.so");
    // The old ProgID must stop resolving, or it would still lead to a class that now goes by
    // another name.
    EXPECT_EQ(clsidFromProgId("Test.Thing"), "");
    EXPECT_EQ(clsidFromProgId("Test.Thing2"), normalizeId(id));

    // The path acts as proof of ownership: the entry now names /opt/b, so a request for /opt/a
    // leaves it in place. S_FALSE is a success code that says nothing was removed.
    EXPECT_EQ(unregisterClass(id, "/opt/a/libthing.so"), S_FALSE); // not ours any more
    EXPECT_TRUE(findClass(id));
    EXPECT_EQ(unregisterClass(id, "/opt/b/libthing.so"), S_OK);
    EXPECT_FALSE(findClass(id));
    EXPECT_EQ(clsidFromProgId("Test.Thing2"), "");
    EXPECT_EQ(unregisterClass(id), S_FALSE);

    QString error;
    EXPECT_FALSE(registerClass({id, "Test.Thing", "Thing", "relative/libthing.so"}, &error));
    EXPECT_TRUE(error.contains("not absolute")) << qPrintable(error);
    EXPECT_FALSE(registerClass({"nope", "Test.Thing", "Thing", "/opt/a/libthing.so"}, &error));
    // A malformed id is an error, unlike a well-formed id without an entry, which gives S_FALSE
    // above.
    EXPECT_EQ(unregisterClass("nope", QString(), &error), E_INVALIDARG);
}

TEST(ClassRegistry, CreatesPotocolFromTheRegisteredLibraryAndTracksLiveObjects) {
    test::TestSite site;
    ASSERT_EQ(test::registerCodec(), S_OK);
    auto e = findClass(kClsid);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->library, canonicalCodec());
    EXPECT_EQ(e->progId, "Wirecodec.Potocol");
    EXPECT_EQ(clsidFromProgId("Wirecodec.Potocol"), normalizeId(kClsid));

    auto canUnload = test::codecEntry<DllCanUnloadNowFn>("DllCanUnloadNow");
    ASSERT_TRUE(canUnload);
    // The count covers the whole loaded library, so this holds only while no other Potocol is
    // alive in the process.
    EXPECT_EQ(canUnload(), S_OK);
    void* p = nullptr;
    QString error;
    ASSERT_EQ(createInstance(kClsid.toUpper(), kIid, &p, &error), S_OK) << qPrintable(error);
    ASSERT_TRUE(p);
    // DllGetClassObject stores an IPotocol pointer in the void pointer, so it must be cast back to
    // exactly that type. The unique_ptr then deletes the object through the interface.
    std::unique_ptr<wire::IPotocol> codec(static_cast<wire::IPotocol*>(p));
    // "1" is padded to "01". The literal is split because a hex escape takes every hex digit that
    // follows, and the D of "DO01" is one.
    EXPECT_EQ(codec->OpenDoor("1"), QByteArray("\x06") + "DO01");
    EXPECT_EQ(canUnload(), S_FALSE);
    codec.reset();
    EXPECT_EQ(canUnload(), S_OK);
}

TEST(ClassRegistry, UnregisteredMissingOrDamagedGivesAClearErrorAndNoObject) {
    test::TestSite site;
    // A non-null start value shows that a failed createInstance clears the pointer itself.
    void* p = reinterpret_cast<void*>(0x1);
    QString error;
    EXPECT_EQ(createInstance(kClsid, kIid, &p, &error), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(error.contains("not registered")) << qPrintable(error);
    EXPECT_TRUE(error.contains(registryFile())) << qPrintable(error);

    // Registered, then unregistered by the library itself.
    ASSERT_EQ(test::registerCodec(), S_OK);
    auto unreg = test::codecEntry<DllUnregisterServerFn>("DllUnregisterServer");
    ASSERT_TRUE(unreg);
    EXPECT_EQ(unreg(), S_OK);
    EXPECT_FALSE(findClass(kClsid));
    EXPECT_EQ(createInstance(kClsid, kIid, &p, &error), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(unreg(), S_FALSE);

    // Another copy's registration is not the library's to remove.
    ASSERT_TRUE(registerClass({kClsid, "Wirecodec.Potocol", "Potocol", "/elsewhere/libWirecodec.so"}));
    // The library passes its own path to unregisterClass, which does not match /elsewhere, so the
    // entry survives.
    EXPECT_EQ(unreg(), S_FALSE);
    ASSERT_TRUE(findClass(kClsid));
    // ... and a library that is gone gives a load error, not a crash.
    EXPECT_EQ(createInstance(kClsid, kIid, &p, &error), CO_E_DLLNOTFOUND);
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(error.contains("cannot be loaded")) << qPrintable(error);

    // A file that is no library at all.
    const QString fake = site.path("libfake.so");
    QFile f(fake);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an ELF file");
    // Closing writes out the buffered text, so the load attempt meets the wrong content and not an
    // empty file.
    f.close();
    ASSERT_TRUE(registerClass({kClsid, "Wirecodec.Potocol", "Potocol", fake}));
    EXPECT_EQ(createInstance(kClsid, kIid, &p, &error), CO_E_DLLNOTFOUND);

    // A damaged registry file reads as "not registered".
    QFile reg(registryFile());
    ASSERT_TRUE(reg.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The length is given because the text starts with a NUL, where a plain C string would end.
    // The 16 bytes are the 15 characters and the closing NUL.
    reg.write(QByteArray("\x00\xff[[[CLSID\n\x01=\x02\n", 16));
    reg.close();
    EXPECT_EQ(createInstance(kClsid, kIid, &p, &error), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);
}

// Calls the entry point directly and needs no TestSite, since DllGetClassObject compares ids
// without reading the registry.
TEST(ClassRegistry, GetClassObjectChecksClassInterfaceAndOutPointer) {
    auto get = test::codecEntry<DllGetClassObjectFn>("DllGetClassObject");
    ASSERT_TRUE(get);
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(get("{00000000-0000-0000-0000-000000000001}", wire::IID_IPotocol, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
    // The class id serves as a well-formed id that names no supported interface, so the class
    // check passes and the interface check refuses.
    EXPECT_EQ(get(wire::CLSID_Potocol, wire::CLSID_Potocol, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(get(wire::CLSID_Potocol, wire::IID_IPotocol, nullptr), E_POINTER);
    EXPECT_EQ(get(nullptr, wire::IID_IPotocol, &p), E_INVALIDARG);
}

TEST(ClassRegistry, RegsvrToolRegistersAndUnregisters) {
    test::TestSite site; // the tool inherits the temporary XDG_CONFIG_HOME
    QString out;
    ASSERT_EQ(runRegsvr({test::codecPath()}, &out), 0) << qPrintable(out);
    // The tool ran as a separate process, so finding the class here shows that the registration
    // went through the shared registry file.
    ASSERT_TRUE(findClass(kClsid));
    EXPECT_EQ(findClass(kClsid)->library, canonicalCodec());
    EXPECT_EQ(runRegsvr({"-u", "-s", test::codecPath()}, &out), 0) << qPrintable(out);
    EXPECT_FALSE(findClass(kClsid));
    // The exit codes differ: 1 for a library that is not there, 2 for a call without arguments.
    EXPECT_EQ(runRegsvr({"-s", site.path("missing.so")}, &out), 1);
    EXPECT_EQ(runRegsvr({}, &out), 2);
}
