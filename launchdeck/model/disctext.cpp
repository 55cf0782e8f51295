#include "launchdeck/model/disctext.h"

#include "platform/codepage.h"

#include <QSaveFile>

namespace kva::launchdeck {
namespace {
const QString kCodePage = QStringLiteral("CP950");
}

QString fromDiscText(const QByteArray& bytes) {
    QString text;
    if (!decodeCodePage(bytes, kCodePage, &text)) return QString::fromLatin1(bytes);
    return text;
}

bool toDiscText(const QString& text, QByteArray* out, QString* badChar) {
    int bad = 0;
    QString first;
    if (!encodeCodePage(text, kCodePage, out, &bad, QByteArray("?"), &first)) {
        // No CP950 in this iconv: only plain ASCII can be stored safely.
        for (QChar c : text)
            if (c.unicode() > 0x7F) {
                if (badChar) *badChar = c;
                return false;
            }
        *out = text.toLatin1();
        return true;
    }
    if (bad > 0) {
        if (badChar) *badChar = first;
        return false;
    }
    return true;
}

QString unstorableTextMessage(const QString& text, const QString& badChar) {
    return QStringLiteral("The text \"%1\" holds the character \"%2\", which the disc's code page (CP950) "
                          "cannot store. Nothing was saved.")
        .arg(text, badChar);
}

bool writeWholeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

} // namespace kva::launchdeck
