// Errors logged several at once land in the file as if logged one by one,
// repeats counted the same way.
#include "platform/errorlog.h"
#include "tests/support/testsite.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Each case runs twice, on a fresh site each time: once with every text passed to logError, once
// with the batch handed to logErrors in one call. The log file's text and the notes sent to the
// sink must then match between the runs.
QString logged() {
    QFile f(kva::errorLogFile());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(ErrorLog, SeveralAtOnceAsOneByOne) {
    const struct {
        const char* what;
        QStringList before;  // logged one by one first
        QStringList batch;
    } cases[] = {
        {"distinct lines", {}, {"a", "b", "c"}},
        {"a repeat is counted", {}, {"a", "a", "a", "b"}},
        {"a repeat from before goes on", {"a", "a"}, {"a", "b"}},
        {"a repeat from before is written first", {"a", "a"}, {"b"}},
        {"line breaks become spaces", {}, {"two\nlines", "and\r\nthree"}},
        {"nothing", {"a"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString oneByOne, atOnce;
        QStringList notesOneByOne, notesAtOnce;
        for (bool batch : {false, true}) {
            kva::test::TestSite site;
            QStringList& notes = batch ? notesAtOnce : notesOneByOne;
            kva::setErrorNoteSink([&](const QString& n) { notes << n; });
            // Both runs log these singly, so a batch can meet a repeat already under way: with
            // before {a, a} and batch {a, b}, the third a arrives inside logErrors.
            for (const QString& t : c.before) kva::logError("place", t);
            if (batch) {
                kva::logErrors("place", c.batch);
            } else {
                for (const QString& t : c.batch) kva::logError("place", t);
            }
            kva::flushRepeatedErrors();
            kva::setErrorNoteSink({});
            (batch ? atOnce : oneByOne) = logged();
        }
        // logged() gives an empty string when the file can't be opened, so without this two
        // missing logs would compare equal. Even the "nothing" case logs one "a" first.
        EXPECT_FALSE(oneByOne.isEmpty());
        EXPECT_EQ(atOnce.toStdString(), oneByOne.toStdString());
        EXPECT_EQ(notesAtOnce, notesOneByOne);
    }
}

} // namespace
