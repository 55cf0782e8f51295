#include "platform/errorlog.h"

#include "platform/clock.h"
#include "platform/sitefile.h"
#include "platform/sitefolder.h"

#include <QFile>
#include <QMutex>
#include <QTextStream>
#include <cstdio>
#include <optional>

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

// The lines of one call go into the day's file opened once.
class LogFile {
public:
    void write(const QString& file, const QString& stamp, const QString& place, const QString& text) {
        if (file != path_) {
            out_.reset();
            f_.close();
            path_ = file;
            f_.setFileName(file);
            if (openSiteFile(f_, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
                out_.emplace(&f_);
                out_->setEncoding(QStringConverter::Utf8);
            }
        }
        if (out_) *out_ << stamp << '\t' << place << '\t' << text << '\n';
        else std::fprintf(stderr, "%s\t%s\t%s\n", qPrintable(stamp), qPrintable(place), qPrintable(text));
    }

private:
    QString path_;
    QFile f_;
    std::optional<QTextStream> out_;  // flushed before the file closes
};

QString repeatedText(const Repeat& r) { return r.text + QString(" (repeated %1 times)").arg(r.count); }

// Writes the count of the errors only counted so far (to the file of the
// first line) and starts counting afresh. Call with g_mutex held.
void flushRepeat(LogFile& log, const QString& stamp) {
    if (g_repeat.count > 0) log.write(g_repeat.file, stamp, g_repeat.place, repeatedText(g_repeat));
    g_repeat.count = 0;
}

// One error, with g_mutex held.
void logLocked(LogFile& log, const QString& file, const QDateTime& now, const QString& stamp, const QString& place,
               const QString& oneLine) {
    if (!g_repeat.file.isEmpty() && file == g_repeat.file && place == g_repeat.place && oneLine == g_repeat.text) {
        ++g_repeat.count;
        if (g_repeat.written.secsTo(now) >= kRepeatReportSecs) {
            flushRepeat(log, stamp);
            g_repeat.written = now;
        }
    } else {
        flushRepeat(log, stamp);
        log.write(file, stamp, place, oneLine);
        g_repeat = Repeat{file, place, oneLine, 0, now};
    }
}
} // namespace

QString errorLogFile() {
    return sitePath("kva-errors-" + appClock().now().toString("yyyyMMdd") + ".log");
}

void logError(const QString& place, const QString& text) { logErrors(place, {text}); }

void logErrors(const QString& place, const QStringList& texts) {
    if (texts.isEmpty()) return;
    const QDateTime now = appClock().now();
    const QString stamp = now.toString("yyyy/MM/dd HH:mm:ss");
    QStringList lines;
    lines.reserve(texts.size());
    for (QString line : texts) lines << line.replace('\r', ' ').replace('\n', ' ');
    std::function<void(const QString&)> sink;
    {
        QMutexLocker l(&g_mutex);
        const QString file = errorLogFile();
        LogFile log;
        for (const QString& line : lines) logLocked(log, file, now, stamp, place, line);
        sink = g_sink;
    }
    if (sink)
        for (const QString& line : lines) sink(place + ": " + line);
}

void flushRepeatedErrors() {
    QMutexLocker l(&g_mutex);
    LogFile log;
    flushRepeat(log, appClock().now().toString("yyyy/MM/dd HH:mm:ss"));
}

void setErrorNoteSink(std::function<void(const QString&)> sink) {
    QMutexLocker l(&g_mutex);
    g_sink = std::move(sink);
}

} // namespace kva
