// The simulator as the README's first site starts it (its configuration
// taken from the README itself, on a free port), with and without --trace:
// a swipe and a show typed on its input get their answers, and SIGTERM still
// ends it afterwards.
#include "tests/support/patience.h"
#include "tests/support/testsite.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>

namespace {

// The configuration the README writes to first.conf.
QString readmeConfig() {
    QFile f(kva::test::sourceDir() + "/README.md");
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(f.readAll());
    const QRegularExpression block("cat > first\\.conf <<'CONF'\\n(.*?)\\n\\s*CONF\\n",
                                   QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = block.match(text);
    if (!m.hasMatch()) return {};
    // The README indents its code block; the simulator takes the lines as they are.
    QStringList lines = m.captured(1).split('\n');
    for (QString& l : lines) l = l.trimmed();
    return lines.join('\n') + '\n';
}

// Reads the simulator's output until it holds `wanted`, for at most a
// minute (scaled).
bool readUntil(QProcess& p, QByteArray& seen, const QByteArray& wanted) {
    QDeadlineTimer deadline(kva::test::longEnough());
    while (!seen.contains(wanted) && !deadline.hasExpired()) {
        p.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        seen += p.readAllStandardOutput();
    }
    return seen.contains(wanted);
}

TEST(CtlsimReadmeStart, SwipeAndShowAnswerAndTheSignalStillEndsIt) {
    const QString config = readmeConfig();
    ASSERT_FALSE(config.isEmpty()) << "the README's first.conf block";
    ASSERT_TRUE(config.contains("[controller front-door]"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile conf(dir.filePath("first.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(config.toUtf8());
    conf.close();

    for (const bool trace : {false, true}) {
        SCOPED_TRACE(trace ? "--trace" : "no trace");
        QStringList args{"--config", conf.fileName(), "--port", "0"};
        if (trace) args << "--trace";
        QProcess sim;
        sim.setProcessChannelMode(QProcess::SeparateChannels);
        sim.start(kva::test::binDir() + "/ctlsim", args);
        ASSERT_TRUE(sim.waitForStarted());
        QByteArray out;
        ASSERT_TRUE(readUntil(sim, out, "commands on standard input")) << out.toStdString();

        sim.write("swipe front-door 00012345\n");
        // Nothing was uploaded: the controller refuses the card.
        EXPECT_TRUE(readUntil(sim, out, "status 82 (refused)")) << out.toStdString();
        EXPECT_TRUE(out.contains("front-door: swipe 00012345")) << out.toStdString();
        if (trace) {
            EXPECT_TRUE(out.contains("front-door swipe 00012345")) << out.toStdString();
        }
        sim.write("show front-door\n");
        EXPECT_TRUE(readUntil(sim, out, "persons 0")) << out.toStdString();

        ::kill(pid_t(sim.processId()), SIGTERM);
        const bool ended = sim.waitForFinished(kva::test::longEnough());
        EXPECT_TRUE(ended) << "SIGTERM got no answer";
        if (!ended) {
            sim.kill();
            sim.waitForFinished();
        }
        EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(sim.exitCode(), 0);
    }
}

} // namespace
