/*
 * Builds the about box against temporary program and site folders and checks what it shows, then
 * checks how a system information tool is found and started. The box settles its texts and buttons
 * while it is constructed, so a test prepares files, a picture or PATH first and builds a new box
 * after a change. PATH and the message-box handler belong to the whole process, so the last test
 * puts both back.
 */
#include "common/sysinfo.h"
#include "gatemind/core/words.h"
#include "gatemind/mainwindow/frmabout.h"
#include "platform/msgbox.h"
#include "tests/support/patience.h"
#include "tests/support/testsite.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using gm::Module1::GetWord;

namespace {

// Leaves an empty file, since its presence alone is what the caller needs. A failed assertion in
// here returns from this helper, not from the calling test.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// PATH pointed at one folder for the life of the object.
class PathOverride {
public:
    // The old value is taken in the initialiser list, before the body overwrites the variable.
    explicit PathOverride(const QString& folder) : old_(qgetenv("PATH")) { qputenv("PATH", folder.toUtf8()); }
    ~PathOverride() { qputenv("PATH", old_); }

private:
    QByteArray old_;
};

} // namespace

// Either flag gives RMW, and the second alone decides between E and T. The code ends in a space
// and versionLine adds another, hence the two before the v.
TEST(AboutBox, EditionCodeFromTheCompanionFiles) {
    EXPECT_EQ(gm::editionCode(true, true), "RMW-ADV-E-ORB ");
    EXPECT_EQ(gm::editionCode(true, false), "RMW-ADV-T-ORB ");
    EXPECT_EQ(gm::editionCode(false, true), "RMW-ADV-E-ORB ");
    EXPECT_EQ(gm::editionCode(false, false), "RMK-ADV-T-ORB ");
    EXPECT_EQ(gm::versionLine("RMW-ADV-E-ORB ", 1, 0, 79), "RMW-ADV-E-ORB  v1.0.79-59");
}

TEST(AboutBox, LoadsFromTheProgramAndSiteFolders) {
    kva::test::TestSite site;
    QTemporaryDir programs;
    int major, minor, revision;
    gm::programVersion(&major, &minor, &revision);
    {
        gm::frmAbout box(nullptr, programs.path());
        EXPECT_EQ(box.windowTitle(), GetWord(178) + "DADeduvu");
        EXPECT_EQ(box.lblVersion->text(), gm::versionLine("RMK-ADV-T-ORB ", major, minor, revision));
        EXPECT_EQ(box.lblSoftware->text(), "Ruzividu");
        EXPECT_EQ(box.cmdOK->text(), GetWord(222));
        EXPECT_EQ(box.lblwarning->text(), GetWord(407));
        EXPECT_EQ(box.lblAddress->text(), GetWord(410) + GetWord(406));
        EXPECT_EQ(box.lblmail->text(), "E-mail :" + GetWord(1221));
        EXPECT_FALSE(box.Label1->text().isEmpty());
        EXPECT_TRUE(box.lblcompany->isHidden());
    }
    // This file in the program folder turns RMK into RMW; the entry made later in the site folder
    // turns T into E.
    touch(programs.path() + "/Tallyclock");
    {
        gm::frmAbout box(nullptr, programs.path());
        EXPECT_TRUE(box.lblVersion->text().startsWith("RMW-ADV-T-ORB  v"));
    }
    QDir().mkpath(site.path("language.INI")); // a folder counts too
    {
        gm::frmAbout box(nullptr, programs.path());
        EXPECT_TRUE(box.lblVersion->text().startsWith("RMW-ADV-E-ORB  v"));
    }
}

TEST(AboutBox, AboutPictureBlanksThePublisherLines) {
    kva::test::TestSite site;
    QPixmap pm(50, 40);
    pm.fill(Qt::red);
    ASSERT_TRUE(pm.save(site.path("About.jpg"), "JPG"));
    gm::frmAbout box(nullptr, site.folder());
    EXPECT_TRUE(box.hasFacePicture());
    for (QLabel* l : {box.lblcompany, box.lblAddress, box.lblphone, box.lblwebsite, box.lblmail, box.lblwarning,
                      box.Label1})
        EXPECT_TRUE(l->text().isEmpty()) << qPrintable(l->objectName());
    EXPECT_FALSE(box.lblVersion->text().isEmpty());
    EXPECT_EQ(box.lblSoftware->text(), "Ruzividu");
}

TEST(AboutBox, SystemInformationButtonOnlyWithATool) {
    kva::test::TestSite site;
    QTemporaryDir bin;
    QStringList boxes;
    kva::setMsgBoxHandler([&](const kva::MsgBoxCall& c) {
        boxes << c.prompt;
        return int(kva::vbOK);
    });
    {
        PathOverride path(bin.path());
        gm::frmAbout box(nullptr, site.folder());
        EXPECT_TRUE(box.cmdSysInfo->isHidden());
        EXPECT_FALSE(kva::startSysInfo());
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0], QString::fromUtf8("目前無法提供系統資訊"));

        // A tool on PATH: the button is offered and starts it.
        const QString tool = bin.path() + "/lshw-gtk";
        QFile f(tool);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script leaves a marker file beside itself. It uses only a shell builtin, so it runs
        // although PATH names nothing but the temporary folder.
        f.write("#!/bin/sh\n: > \"$0.ran\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(kva::findSysInfoTool(), tool);
        // The first box was built before the tool existed, so a new one has to look again.
        gm::frmAbout withTool(nullptr, site.folder());
        EXPECT_FALSE(withTool.cmdSysInfo->isHidden());
        EXPECT_TRUE(kva::startSysInfo());
        // A successful start does not mean the script has finished, so the test waits for its
        // marker.
        kva::test::waitUntilIdle([&] { return QFile::exists(tool + ".ran"); }, kva::test::kLongEnoughMs, 10);
        EXPECT_TRUE(QFile::exists(tool + ".ran"));
        EXPECT_EQ(boxes.size(), 1);
    }
    kva::setMsgBoxHandler({});
}
