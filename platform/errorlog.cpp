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
} // namespace

QString errorLogFile() {
    return sitePath("kva-errors-" + appClock().now().toString("yyyyMMdd") + ".log");
}

void logError(const QString& place, const QString& text) {
    const QString stamp = appClock().now().toString("yyyy/MM/dd HH:mm:ss");
    QString oneLine = text;
    oneLine.replace('\r', ' ').replace('\n', ' ');
    std::function<void(const QString&)> sink;
    {
        QMutexLocker l(&g_mutex);
        QFile f(errorLogFile());
        if (f.open(QIODevice::Append | QIODevice::Text)) {
            QTextStream out(&f);
            out.setEncoding(QStringConverter::Utf8);
            out << stamp << '\t' << place << '\t' << oneLine << '\n';
        } else {
            std::fprintf(stderr, "%s\t%s\t%s\n", qPrintable(stamp), qPrintable(place), qPrintable(oneLine));
        }
        sink = g_sink;
    }
    if (sink) sink(place + ": " + oneLine);
}

void setErrorNoteSink(std::function<void(const QString&)> sink) {
    QMutexLocker l(&g_mutex);
    g_sink = std::move(sink);
}

} // namespace kva
