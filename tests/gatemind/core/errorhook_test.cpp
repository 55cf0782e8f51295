// The error hook logs and returns; the error box names the place.
#include "gatemind/core/errorhook.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "tests/support/testsite.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(ErrorHook, LogsWithTimeAndPlaceAndNeverShowsABox) {
    kva::test::TestSite site;
    int boxes = 0;
    kva::setMsgBoxHandler([&](const kva::MsgBoxCall&) { ++boxes; return int(kva::vbOK); });
    QStringList notes;
    kva::setErrorNoteSink([&](const QString& n) { notes << n; });

    gm::Module1::ReportError("3021", "No current record.", "frmCtr.Receive / step 2");
    gm::Module1::ReportError("-2147467259", "The changes you requested were not successful", "frmEmployee.Save");
    gm::Module1::ReportError("6", "Overflow", "Module1.SaveRecord");

    kva::setErrorNoteSink({});
    kva::setMsgBoxHandler({});
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(notes.size(), 3);
    const QString log = readAll(kva::errorLogFile());
    const QStringList lines = log.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("2026/01/05 09:00:00\tfrmCtr.Receive / step 2\t3021 No current record."))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QString::fromUtf8("您輸入了重複卡號!")));
    EXPECT_TRUE(lines[2].contains("The System Get the much garbage"));
}

TEST(ErrorHook, FriendlyTexts) {
    using gm::Module1::ErrorText;
    EXPECT_EQ(ErrorText("5", "Invalid call"), "Invalid call");
    EXPECT_EQ(ErrorText("-2147467259", "dup"), QString::fromUtf8(" 您輸入了重複卡號! \r\n"));
    EXPECT_EQ(ErrorText("6", QString::fromUtf8("溢位")),
              QString::fromUtf8(" 系統收到了過多雜訊,請檢查您的線路狀況。\r\n"));
    // The later rule wins over the duplicate-card text.
    EXPECT_TRUE(ErrorText("-2147467259", "OVERFLOW").startsWith(" The System Get the much garbage"));
}

TEST(ErrorHook, ErrorBoxNamesThePlace) {
    kva::test::TestSite site;
    QList<kva::MsgBoxCall> calls;
    kva::setMsgBoxHandler([&](const kva::MsgBoxCall& c) { calls << c; return int(kva::vbOK); });
    gm::Module1::ShowErrorBox("frmLogin.Load / compaction", "13", "Type mismatch");
    kva::setMsgBoxHandler({});
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].prompt.endsWith("13\rType mismatch\rfrmLogin.Load / compaction"))
        << calls[0].prompt.toStdString();
    EXPECT_FALSE(calls[0].prompt.contains("Erl"));
    EXPECT_EQ(calls[0].style & 0x70, int(kva::vbCritical));
    EXPECT_TRUE(readAll(kva::errorLogFile()).contains("Type mismatch"));
}

} // namespace
