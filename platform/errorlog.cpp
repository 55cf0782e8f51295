#include "platform/errorlog.h"

#include "platform/clock.h"
#include "platform/sitefolder.h"

#include <QFile>
#include <QMutex>
#include <QTextStream>
#include <cstdio>

namespace kva {
namespace {
QMutex g_mutex;
std::function<void(const QString&)> g_sink;

// The last line written, and how often the very same error came again since.
// A fault that recurs every second (a table that is missing, a device that
// cannot be opened) would otherwise fill the log with one line a second.
struct Repeat {
    QString file;
    QString place;
    QString text;
    qint64 count = 0;
    QDateTime written;
};
Repeat g_repeat;

// How long identical errors are only counted before a line says how many came.
constexpr qint64 kRepeatReportSecs = 3600;

void writeLine(const QString& file, const QString& stamp, const QString& place, const QString& text) {
    QFile f(file);
    if (f.open(QIODevice::Append | QIODevice::Text)) {
        QTextStream out(&f);
        out.setEncoding(QStringConverter::Utf8);
        out << stamp << '\t' << place << '\t' << text << '\n';
    } else {
        std::fprintf(stderr, "%s\t%s\t%s\n", qPrintable(stamp), qPrintable(place), qPrintable(text));
    }
}

QString repeatedText(const Repeat& r) { return r.text + QString(" (repeated %1 times)").arg(r.count); }

// Writes the count of the errors only counted so far (to the file of the
// first line) and starts counting afresh. Call with g_mutex held.
void flushRepeat(const QString& stamp) {
    if (g_repeat.count > 0) writeLine(g_repeat.file, stamp, g_repeat.place, repeatedText(g_repeat));
    g_repeat.count = 0;
}
} // namespace

QString errorLogFile() {
    return sitePath("kva-errors-" + appClock().now().toString("yyyyMMdd") + ".log");
}

void logError(const QString& place, const QString& text) {
    const QDateTime now = appClock().now();
    const QString stamp = now.toString("yyyy/MM/dd HH:mm:ss");
    QString oneLine = text;
    oneLine.replace('\r', ' ').replace('\n', ' ');
    std::function<void(const QString&)> sink;
    {
        QMutexLocker l(&g_mutex);
        const QString file = errorLogFile();
        if (!g_repeat.file.isEmpty() && file == g_repeat.file && place == g_repeat.place &&
            oneLine == g_repeat.text) {
            ++g_repeat.count;
            if (g_repeat.written.secsTo(now) >= kRepeatReportSecs) {
                flushRepeat(stamp);
                g_repeat.written = now;
            }
        } else {
            flushRepeat(stamp);
            writeLine(file, stamp, place, oneLine);
            g_repeat = Repeat{file, place, oneLine, 0, now};
        }
        sink = g_sink;
    }
    if (sink) sink(place + ": " + oneLine);
}

void flushRepeatedErrors() {
    QMutexLocker l(&g_mutex);
    flushRepeat(appClock().now().toString("yyyy/MM/dd HH:mm:ss"));
}

void setErrorNoteSink(std::function<void(const QString&)> sink) {
    QMutexLocker l(&g_mutex);
    g_sink = std::move(sink);
}

} // namespace kva
