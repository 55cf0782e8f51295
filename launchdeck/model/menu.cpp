/*
 * Applies the menu record to its window and keeps the object list in order. A stored file text
 * goes through fullPath, which puts disc-relative texts under DiscFolder, and resolvePath, which
 * finds the real letter case; ApplyObjectFiles then loads pictures into the record and hands
 * pictures or paths to the object's view. Without a window or a view the record is still filled
 * and the view calls are skipped. NumberObjects makes an object's Tag equal its index, so it has
 * to run again once the list changes order or loses an object.
 */
#include "launchdeck/model/menu.h"

#include "launchdeck/model/picture.h"
#include "platform/msgbox.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace kva::launchdeck {

// The names stand in the order of ObjectKind, so 3 gives "AVI" and a new kind needs its name at
// its own index. A byte of 8 or more gives a null string.
QString KindDisplayName(quint8 kind) {
    static const char* const names[] = {"Label", "Button", "Image", "AVI", "HTML", "RTF", "MediaPlayer", "SlideShow"};
    return kind < 8 ? QString::fromLatin1(names[kind]) : QString();
}

// Indexed by the stored action byte, 0 to 8; a larger byte gives a null string instead of reading
// past the table.
QString ActionDisplayName(quint8 action) {
    static const char* const names[] = {"None",  "Open File", "Open URL", "Mail To", "Play Sound",
                                        "Print", "Browse CD", "Exit",     "Speech"};
    return action < 9 ? QString::fromLatin1(names[action]) : QString();
}

// Replaces the first character and keeps the rest: "Nxy" closed becomes "Cxy", and an empty flag
// becomes "C" or "N".
void SetCloseFlag(QString& flag, bool close) {
    const QChar c = close ? QLatin1Char('C') : QLatin1Char('N');
    if (flag.isEmpty())
        flag = c;
    else
        flag[0] = c;
}

// The test is for a capital "C" in first place; an empty flag or a small "c" counts as not set.
bool IsCloseFlagSet(const TCommand& command) {
    return command.CloseFlag.startsWith(QLatin1Char('C'));
}

// The prefix ends with a separator so that "D:\Disc" does not match "D:\Disc2\a.bmp". The result
// starts at that separator: folder "D:\Disc" and path "d:/disc/Pics/a.bmp" give "\Pics\a.bmp". The
// folder itself gives an empty string.
QString RelativeToDiscFolder(const QString& folder, const QString& path) {
    if (folder.isEmpty()) return QString();
    QString f = folder, p = path;
    f.replace(QLatin1Char('/'), QLatin1Char('\\'));
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QString prefix = f + QLatin1Char('\\');
    if (!p.startsWith(prefix, Qt::CaseInsensitive)) return QString();
    return p.mid(f.size());
}

QString resolvePath(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.isEmpty() || QFileInfo::exists(p)) return p;
    const bool absolute = p.startsWith(QLatin1Char('/'));
    // Empty parts are dropped, which folds doubled separators and also loses the leading one;
    // `absolute` puts that one back.
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString done = absolute ? QStringLiteral("/") : QString();
    bool lost = false; // a part found in no case: the rest is kept as written
    for (const QString& part : parts) {
        QString next = done.isEmpty() || done.endsWith(QLatin1Char('/')) ? done + part : done + QLatin1Char('/') + part;
        if (!lost && !QFileInfo::exists(next)) {
            // An empty `done` is the start of a relative path, so the search begins in the current
            // directory.
            QDir dir(done.isEmpty() ? QStringLiteral(".") : done);
            const QStringList entries =
                dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            // Where several names differ by case alone, the first in the directory listing is
            // taken. A match replaces the written part, so the next part is looked for under the
            // real name.
            auto it = std::find_if(entries.begin(), entries.end(),
                                   [&](const QString& e) { return e.compare(part, Qt::CaseInsensitive) == 0; });
            if (it != entries.end())
                next = done.isEmpty() || done.endsWith(QLatin1Char('/')) ? done + *it : done + QLatin1Char('/') + *it;
            else
                lost = true;
        }
        done = next;
    }
    return done;
}

// Screens need a QGuiApplication, and MenuModel calls this while it is being constructed, so
// without one the square cap is returned. Screens are compared by area, then the winner is cut
// side by side: 5120 by 1400 becomes 4096 by 1400.
QSize MenuWindowLimit() {
    const QSize cap(kMaxWindowSide, kMaxWindowSide);
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return cap;
    QSize largest;
    for (const QScreen* s : QGuiApplication::screens()) {
        const QSize a = s->availableGeometry().size();
        if (qint64(a.width()) * a.height() > qint64(largest.width()) * largest.height()) largest = a;
    }
    return largest.isValid() && !largest.isEmpty() ? largest.boundedTo(cap) : cap;
}

// With a limit of 1920 by 1040, a stored 0 by 5000 gives 600 by 1040. The limit itself is raised
// to at least 1, because std::clamp needs its lower bound not above the upper.
QSize BoundedWindowSize(qint32 width, qint32 height, QSize limit) {
    const WindowBlock defaults;
    const qint32 w = width < 1 ? defaults.Width : width;
    const qint32 h = height < 1 ? defaults.Height : height;
    return {std::clamp(w, 1, std::max(1, limit.width())), std::clamp(h, 1, std::max(1, limit.height()))};
}

// Unlike a window side, a control side may be 0, and a negative one becomes 0 rather than a
// default.
QSize BoundedControlSize(qint32 width, qint32 height, QSize limit) {
    return {std::clamp(width, 0, std::max(0, limit.width())), std::clamp(height, 0, std::max(0, limit.height()))};
}

void ShowErrorBox(const QString& message) {
    MsgBox(message, vbOKOnly | vbCritical, QStringLiteral("Error"));
}

void ReportFileNotFound(const QString& path) {
    ShowErrorBox(QStringLiteral("File \"%1\" not found").arg(path));
}

void ReportDirectoryNotFound(const QString& path) {
    ShowErrorBox(QStringLiteral("Directory \"%1\" not found").arg(path));
}

void MenuModel::NumberObjects() {
    for (size_t i = 0; i < MenuData.Objects.size(); ++i) MenuData.Objects[i]->Tag = int(i);
}

// A stable split: kinds 0 to 2 go in front, 3 to 7 behind, and the order inside both groups stays,
// so kinds 4, 0, 6, 1 become 0, 1, 4, 6. Bytes from 128 up are negative when signed and go in
// front. Tags keep their old numbers.
void MenuModel::OrderObjectsByKind() {
    ObjectList front, back;
    for (auto& o : MenuData.Objects) {
        // Compared as a signed byte, as the stored kind always was.
        if (qint8(o->Kind) > 2)
            back.push_back(std::move(o));
        else
            front.push_back(std::move(o));
    }
    // The moves left null pointers behind, so the list is emptied before it is refilled. The
    // objects themselves keep their addresses.
    MenuData.Objects.clear();
    for (auto& o : front) MenuData.Objects.push_back(std::move(o));
    for (auto& o : back) MenuData.Objects.push_back(std::move(o));
    if (DesignerMode && objectsReordered) objectsReordered();
}

void MenuModel::ClearObjects() {
    if (!MenuData.Objects.empty()) Modified = true;
    MenuData.Objects.clear();
}

// Finds the object by address, not by content. It is destroyed here, so the caller's pointer must
// not be used afterwards; an address not in the list changes nothing, Modified included.
void MenuModel::DeleteObject(const AutoObjectType* object) {
    auto& list = MenuData.Objects;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& o) { return o.get() == object; });
    if (it == list.end()) return;
    list.erase(it);
    NumberObjects();
    Modified = true;
}

// A leading separator marks a text inside the disc folder: with DiscFolder "/media/cd",
// "\Pics\a.bmp" becomes "/media/cd/Pics/a.bmp". Other texts are resolved as they stand.
QString MenuModel::fullPath(const QString& stored) const {
    if (stored.startsWith(QLatin1Char('\\')) || stored.startsWith(QLatin1Char('/')))
        return resolvePath(DiscFolder + stored);
    return resolvePath(stored);
}

namespace {
bool exists(const QString& path) {
    return QFileInfo::exists(path);
}
} // namespace

void MenuModel::ApplyObjectFiles(AutoObjectType& o) {
    ObjectView* view = Window ? Window->viewOf(o) : nullptr;
    switch (o.Kind) {
    case kLabel:
        o.Font = o.ControlFont;
        break;
    case kButton: {
        // Cleared first, so a file that is missing or cannot be decoded leaves no picture from an
        // earlier call.
        o.Glyph.reset();
        o.HoverGlyph.reset();
        o.Font = view ? view->controlFont() : o.ControlFont;
        bool shown = false;
        if (!o.GlyphFile.isEmpty()) {
            const QString path = fullPath(o.GlyphFile);
            if (exists(path)) {
                const QImage picture = loadPicture(path);
                if (!picture.isNull()) {
                    o.Glyph = picture;
                    if (view) view->showGlyph(picture);
                    shown = true;
                }
            } else {
                ReportFileNotFound(path);
            }
        }
        // Reached with `shown` false when no glyph is named, the file is missing or it does not
        // decode; the last case brings no box.
        if (!shown && view) view->showDefaultGlyph();
        if (!o.HoverGlyphFile.isEmpty()) {
            const QString path = fullPath(o.HoverGlyphFile);
            if (exists(path)) {
                const QImage picture = loadPicture(path);
                if (!picture.isNull()) o.HoverGlyph = picture;
            } else {
                ReportFileNotFound(path);
            }
        }
        break;
    }
    case kImage:
        o.Picture.reset();
        o.HoverPicture.reset();
        if (view) view->showPicture(QImage());
        if (!o.FileName.isEmpty()) {
            const QString path = fullPath(o.FileName);
            if (!exists(path)) ReportFileNotFound(path);
            // The load runs for a missing file too; a null picture leaves Picture empty and clears
            // the view.
            const QImage picture = loadPicture(path);
            if (!picture.isNull()) o.Picture = picture;
            if (view) view->showPicture(picture);
        }
        if (!o.HoverFileName.isEmpty()) {
            const QString path = fullPath(o.HoverFileName);
            if (!exists(path)) ReportFileNotFound(path);
            const QImage picture = loadPicture(path);
            if (!picture.isNull()) o.HoverPicture = picture;
        }
        break;
    case kAvi:
        // No DesignerMode test here, so clips are handed to the view in the designer as well.
        if (!o.FileName.isEmpty()) {
            const QString path = fullPath(o.FileName);
            if (!exists(path)) ReportFileNotFound(path);
            if (view) view->playClip(path);
        }
        break;
    case kHtml:
        if (!DesignerMode && !o.FileName.isEmpty() && view) view->navigate(fullPath(o.FileName));
        break;
    case kRtf:
        if (!DesignerMode && !o.FileName.isEmpty()) {
            const QString path = fullPath(o.FileName);
            if (!exists(path)) ReportFileNotFound(path);
            if (view) view->loadDocument(path);
        }
        break;
    case kMediaPlayer:
        if (DesignerMode) break;
        // The track bar is attached before the file is looked at, so a player without a usable
        // file has one too.
        if (view) view->attachTrackBar();
        if (!o.FileName.isEmpty()) {
            const QString path = fullPath(o.FileName);
            if (!exists(path)) {
                ReportFileNotFound(path);
                break;
            }
            if (view) view->openMedia(path, o.AutoPlay);
        }
        break;
    case kSlideShow:
        if (view) view->giveSlideButtonPictures();
        if (!DesignerMode && !o.FileName.isEmpty()) {
            const QString path = fullPath(o.FileName);
            // For a slide show FileName names a folder; a plain file is reported as not found.
            if (QFileInfo(path).isDir()) {
                if (view) view->openSlideFolder(path, o.AutoStart);
            } else {
                ReportFileNotFound(path);
            }
        }
        break;
    default:
        break;
    }
}

void MenuModel::ApplyAllObjectFiles() {
    for (auto& o : MenuData.Objects) ApplyObjectFiles(*o);
    if (Window) Window->attachHandlers();
}

// A named icon that does not exist is passed over without a box, and AutoRun.ico in the disc
// folder is tried next.
QString MenuModel::menuIconPath() const {
    if (!MenuData.IconFile.isEmpty()) {
        const QString path = fullPath(MenuData.IconFile);
        if (exists(path)) return path;
    }
    const QString fallback = fullPath(QStringLiteral("\\AutoRun.ico"));
    return exists(fallback) ? fallback : QString();
}

void MenuModel::ApplyMenuWindow() {
    if (Window) Window->applyMenuWindow(menuIconPath());
}

} // namespace kva::launchdeck
