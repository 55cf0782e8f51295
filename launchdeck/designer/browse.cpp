#include "launchdeck/designer/browse.h"

#include "launchdeck/model/menu.h"
#include "launchdeck/player/objectcontrols.h"
#include "platform/msgbox.h"
#include "platform/ui/filedialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>

namespace kva::launchdeck {

namespace {

// Blanks and control characters off both ends.
QString trimmedText(const QString& t) {
    int a = 0, b = int(t.size());
    while (a < b && t[a].unicode() <= 0x20) ++a;
    while (b > a && t[b - 1].unicode() <= 0x20) --b;
    return t.mid(a, b - a);
}

QString appTitle() {
    const QString name = QApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Launchdeck") : name;
}

FontValue toFontValue(const QFont& f, const FontValue& old) {
    FontValue v = old;
    v.name = f.family();
    v.size = f.pointSize() > 0 ? f.pointSize() : old.size;
    v.style = quint8((f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0));
    return v;
}

DesignerDialogs platformDialogs() {
    DesignerDialogs d;
    d.openFile = [](const QString& preset, const QString& folder, const QString& filter) {
        kva::ui::FileRequest request;
        request.kind = QStringLiteral("disc");
        // A preset with a folder of its own wins over the folder given.
        request.start = folder;
        if (!preset.isEmpty())
            request.start = QFileInfo(preset).isAbsolute() || folder.isEmpty() ? preset : folder + QLatin1Char('/') + preset;
        request.filter = QtFilter(filter);
        return kva::ui::chooseFile(QApplication::activeWindow(), request);
    };
    d.chooseFolder = [](const QString& title, const QString& start) {
        kva::ui::FileRequest request;
        request.action = kva::ui::FileAction::Folder;
        request.kind = QStringLiteral("disc");
        request.title = title;
        request.start = start;
        return kva::ui::chooseFile(QApplication::activeWindow(), request);
    };
    d.chooseFont = [](FontValue& font) {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, fontFromValue(font), QApplication::activeWindow());
        if (ok) font = toFontValue(f, font);
        return ok;
    };
    d.chooseColour = [](qint32& colour) {
        const QColor c = QColorDialog::getColor(colorFromValue(colour), QApplication::activeWindow());
        if (!c.isValid()) return false;
        colour = qint32(c.red() | (c.green() << 8) | (c.blue() << 16));
        return true;
    };
    return d;
}

// The stored form of a path on this machine ("\" separators).
QString storedPath(const QString& discFolder, const QString& path) {
    return RelativeToDiscFolder(discFolder, QDir::cleanPath(path));
}

} // namespace

DesignerDialogs& designerDialogs() {
    static DesignerDialogs d = platformDialogs();
    return d;
}

QString QtFilter(const QString& pairs) {
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString desc = parts[i].section(QLatin1Char('('), 0, 0).trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << desc + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

bool BrowseInDiscFolder(const QString& discFolder, QString& text, const QString& filter, BrowseMessage message) {
    QString s = trimmedText(text);
    QString preset;
    if (!s.isEmpty()) {
        if (!s.startsWith(QLatin1Char('\\'))) s.prepend(QLatin1Char('\\'));
        preset = resolvePath(discFolder + trimmedText(s));
    }
    const QString chosen = designerDialogs().openFile(preset, discFolder, filter);
    if (chosen.isEmpty()) return false;
    const QString relative = storedPath(discFolder, chosen);
    if (relative.isEmpty()) {
        if (message == BrowseMessage::Information)
            MsgBox(QStringLiteral("Selected file should be in \"") + discFolder + QStringLiteral("\" directory or its subdirectory"),
                   vbOKOnly | vbInformation, QStringLiteral("Information"));
        else
            MsgBox(QStringLiteral("Selected file should be in \"") + discFolder +
                       QStringLiteral("\" directory or its subdirectory directory"),
                   vbOKOnly, appTitle());
        return false;
    }
    text = relative;
    return true;
}

bool BrowseSlideFolder(const QString& discFolder, QString& text) {
    QString s = trimmedText(text);
    QString start = discFolder;
    if (!s.isEmpty()) {
        if (!s.startsWith(QLatin1Char('\\'))) s.prepend(QLatin1Char('\\'));
        const QString candidate = resolvePath(discFolder + s);
        if (QFileInfo(candidate).isDir()) start = candidate;
    }
    const QString chosen = designerDialogs().chooseFolder(QStringLiteral("Select Slide Show folder"), start);
    if (chosen.isEmpty()) return false;
    const QString relative = storedPath(discFolder, chosen);
    // The disc folder itself is no sub-folder.
    if (relative.isEmpty() || relative == QStringLiteral("\\")) {
        MsgBox(QStringLiteral("Selected folder should be subdirectory in \"") + discFolder +
                   QStringLiteral("\" directory or its subdirectory."),
               vbOKOnly, appTitle());
        return false;
    }
    text = relative;
    return true;
}

} // namespace kva::launchdeck
