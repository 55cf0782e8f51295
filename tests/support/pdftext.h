#pragma once
// The text of a PDF file as poppler's pdftotext reads it, one string per
// page (in reading order, lines as laid out). Empty when the file cannot be
// read or pdftotext is missing (the test then fails on its expectations).
#include "tests/support/patience.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kva::test {

inline QStringList pdfPages(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                          path, QStringLiteral("-")});
    if (!p.waitForFinished(longEnough()) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    // The text ends with a page break; nothing follows it.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// The page texts with the runs of blanks between words made one blank, so a
// test looks for phrases whatever the columns' spacing.
inline QStringList pdfPagesSimplified(const QString& path) {
    QStringList pages = pdfPages(path);
    for (QString& p : pages) {
        QStringList lines = p.split(QLatin1Char('\n'));
        for (QString& l : lines) l = l.simplified();
        lines.removeAll(QString());
        p = lines.join(QLatin1Char('\n'));
    }
    return pages;
}

} // namespace kva::test
