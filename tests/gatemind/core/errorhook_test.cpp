// The error hook logs and returns; the error box names the place.
#include "gatemind/core/errorhook.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "tests/support/testsite.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, so a log that was never written shows up as zero
// lines in the checks.
QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(ErrorHook, LogsWithTimeAndPlaceAndNeverShowsABox) {
    kva::test::TestSite site;
    int boxes = 0;
    // Counts the boxes and answers at once, so a box shown by mistake fails the test instead of
    // waiting for a click.
    kva::setMsgBoxHandler([&](const kva::MsgBoxCall&) { ++boxes; return int(kva::vbOK); });
    QStringList notes;
    kva::setErrorNoteSink([&](const QString& n) { notes << n; });

    gm::Module1::ReportError("3021", "No current record.", "frmCtr.Receive / step 2");
    gm::Module1::ReportError("-2147467259", "The changes you requested were not successful", "frmEmployee.Save");
    gm::Module1::ReportError("6", "Overflow", "Module1.SaveRecord");

    // Both handlers hold references to locals of this test, so they are removed before any ASSERT
    // below can leave the function.
    kva::setErrorNoteSink({});
    kva::setMsgBoxHandler({});
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(notes.size(), 3);
    const QString log = readAll(kva::errorLogFile());
    const QStringList lines = log.split('\n', Qt::SkipEmptyParts);
    // This has to be an ASSERT, because the lines are indexed next.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("2026/01/05 09:00:00\tfrmCtr.Receive / step 2\t3021 No current record."))
        << lines[0].toStdString();
    // The log holds the friendly text that ErrorText chooses, not just the raw message.
    EXPECT_TRUE(lines[1].contains(QString::fromUtf8("您輸入了重複卡號!")));
    EXPECT_TRUE(lines[2].contains("The System Get the much garbage"));
}

TEST(ErrorHook, AnErrorRepeatedEverySecondIsWrittenOnceWithItsCount) {
    kva::test::TestSite site;
    auto lines = [] { return readAll(kva::errorLogFile()).split('\n', Qt::SkipEmptyParts); };
    // The first of the 100 reports is written at once and the other 99 are only counted. The clock
    // then stands at 09:01:40, when the next error is first written.
    for (int i = 0; i < 100; ++i) {
        gm::Module1::ReportError(QString(), "no such table: OnTimeRev", "InRevTime");
        site.clock().advance(1000);
    }
    EXPECT_EQ(lines().size(), 1);
    // A different error writes the count first.
    gm::Module1::ReportError("5", "Invalid call", "frmCtr.Receive");
    QStringList l = lines();
    ASSERT_EQ(l.size(), 3);
    EXPECT_TRUE(l[0].endsWith("\tInRevTime\tno such table: OnTimeRev")) << l[0].toStdString();
    EXPECT_TRUE(l[1].endsWith("\tInRevTime\tno such table: OnTimeRev (repeated 99 times)")) << l[1].toStdString();
    EXPECT_TRUE(l[2].endsWith("\tfrmCtr.Receive\t5 Invalid call"));
    // An error that goes on for two hours gets a count line every hour.
    for (int i = 0; i < 7200; ++i) {
        site.clock().advance(1000);
        gm::Module1::ReportError("5", "Invalid call", "frmCtr.Receive");
    }
    l = lines();
    ASSERT_EQ(l.size(), 5);
    EXPECT_TRUE(l[3].startsWith("2026/01/05 10:01:40\tfrmCtr.Receive\t5 Invalid call (repeated 3600 times)"))
        << l[3].toStdString();
    EXPECT_TRUE(l[4].endsWith("(repeated 3600 times)"));
    // The end of the program writes what was counted since; nothing is left then.
    gm::Module1::ReportError("5", "Invalid call", "frmCtr.Receive");
    kva::flushRepeatedErrors();
    // The second flush finds a count of zero and must write nothing, which keeps the total at 6.
    kva::flushRepeatedErrors();
    l = lines();
    ASSERT_EQ(l.size(), 6);
    EXPECT_TRUE(l[5].endsWith("5 Invalid call (repeated 1 times)"));
}

TEST(ErrorHook, FriendlyTexts) {
    using gm::Module1::ErrorText;
    // A number and text that no rule matches pass through unchanged.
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
    // Number, text and place are joined by single CRs; whatever stands before them is left open.
    EXPECT_TRUE(calls[0].prompt.endsWith("13\rType mismatch\rfrmLogin.Load / compaction"))
        << calls[0].prompt.toStdString();
    EXPECT_FALSE(calls[0].prompt.contains("Erl"));
    // The mask 0x70 cuts the icon out of the style, so the choice of buttons does not matter.
    EXPECT_EQ(calls[0].style & 0x70, int(kva::vbCritical));
    EXPECT_TRUE(readAll(kva::errorLogFile()).contains("Type mismatch"));
}

} // namespace
