/*
 * Moves the menu's settings and its splash fields between memory and two small text files in the
 * disc folder. For the settings, one walk over the keys, eachKey, hands each of them to a Reader
 * or a Writer, so both directions share section names, key names and order. Saving parses the old
 * content first and sets the keys over it; loading fills a fresh record that is copied out only
 * after the whole walk succeeds. The splash file has its own line parser and line builder. The
 * functions that work on bytes show no message boxes; the Load and Save functions around them deal
 * with the disk.
 */
#include "launchdeck/model/settingsfile.h"

#include "launchdeck/model/disctext.h"
#include "launchdeck/model/inifile.h"

#include <QFile>
#include <QFileInfo>

namespace kva::launchdeck {
namespace {

const QString kFull = QStringLiteral("FULLSCREENBACKGROUND");
const QString kLoc = QStringLiteral("FORMLOCATION");
const QString kAgr = QStringLiteral("AGREEMENT");
const QString kSec = QStringLiteral("SECURITY");

// The splash file is a few lines; more than this is not one.
constexpr qint64 kMaxSplashFile = 1024 * 1024;

// Complements the byte and XORs it with the key. Doing this twice gives the first byte back, so
// one function serves both directions. With the key 0xA5, the byte 0x41 becomes 0xBE and then
// 0x1B; 0x1B becomes 0xE4 and then 0x41 again.
quint8 scrambled(quint8 b) {
    return quint8(~b) ^ kScrambleKey;
}

// A text that may span lines (the agreement's two choices, the two login
// messages) is written in two keys when it holds a line break: its own key
// gets the text on one line (each line break a blank), for any reader that
// takes the key as it stands, and the key with this suffix the whole text
// with its line breaks escaped (backslash n, r, u2028, u2029, and a doubled
// backslash). Without a line break only the plain key is written and an
// older escaped key is dropped, so files without one read as they always did.
const QString kLinesSuffix = QStringLiteral("_LINES");

QString oneLine(QString text) {
    // The pair goes first so that it leaves a single blank: "a\r\nb" gives "a b". Replacing the
    // single characters first would leave two blanks.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (const QChar c : {QChar(u'\r'), QChar(u'\n'), QChar(0x2028), QChar(0x2029)}) text.replace(c, QLatin1Char(' '));
    return text;
}

QString escapeLines(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        // Doubling keeps a backslash of the text apart from an escape. The path C:\new is stored
        // as C:\\new; stored as it stands, its \n would come back as a line break.
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case 0x2028: out += QLatin1String("\\u2028"); break;
        case 0x2029: out += QLatin1String("\\u2029"); break;
        default: out += c;
        }
    }
    return out;
}

// Nothing when the text holds a backslash that starts no escape above.
std::optional<QString> unescapeLines(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\')) {
            out += text[i];
            continue;
        }
        // What follows the backslash. For a backslash at the very end this is empty, so no branch
        // below matches and the text is refused.
        const QStringView rest = QStringView(text).mid(i + 1);
        if (rest.startsWith(u'\\')) {
            out += QLatin1Char('\\');
        } else if (rest.startsWith(u'r')) {
            out += QLatin1Char('\r');
        } else if (rest.startsWith(u'n')) {
            out += QLatin1Char('\n');
        } else if (rest.startsWith(u"u2028") || rest.startsWith(u"u2029")) {
            out += QChar(rest.startsWith(u"u2028") ? 0x2028 : 0x2029);
            i += 4;
        } else {
            // Reader::m takes this as a sign to fall back to the plain key, so a damaged escaped
            // key costs the line breaks but not the text.
            return std::nullopt;
        }
        ++i;
    }
    return out;
}

// One pass over every key in the file's order, for reading and for writing,
// so the two can never list different keys.
template <typename Io>
bool eachKey(Io& io, auto& s) {
    // The chain stops at the first method that returns false. The record is const when a Writer
    // walks it and changeable when a Reader does. The key strings are the file format: WIEWSTYLE
    // has to keep this spelling, since under any other the value in existing files would not be
    // found and the default would be used.
    return io.b(kFull, "FULLSCREEN", s.FullScreen.FullScreen) && io.i(kFull, "BACKCOLOR", s.FullScreen.BackColor) &&
           io.u8(kFull, "GRADIENTSTYLE", s.FullScreen.GradientStyle) &&
           io.i(kFull, "GRADIENTCOLOR", s.FullScreen.GradientColor) &&
           io.t(kFull, "LOGOIMAGE", s.FullScreen.LogoImage) &&
           io.i(kFull, "LOGOIMAGESTYLE", s.FullScreen.LogoImageStyle) &&
           io.i(kFull, "LOGOIMAGETRANSPARENT", s.FullScreen.LogoImageTransparent) &&
           io.i(kFull, "LOGOIMAGETRANSPARENTCOLOR", s.FullScreen.LogoImageTransparentColor) &&
           io.i(kFull, "HMARGIN", s.FullScreen.HMargin) && io.i(kFull, "VMARGIN", s.FullScreen.VMargin) &&
           io.i(kLoc, "LOCATION", s.FormLocation.Location) && io.i(kLoc, "HMARGIN", s.FormLocation.HMargin) &&
           io.i(kLoc, "VMARGIN", s.FormLocation.VMargin) && io.t(kAgr, "FILENAME", s.Agreement.FileName) &&
           io.t(kAgr, "FORMCAPTION", s.Agreement.FormCaption) && io.i(kAgr, "WHEN", s.Agreement.When) &&
           io.i(kAgr, "WIEWSTYLE", s.Agreement.ViewStyle) && io.m(kAgr, "AGREETEXT", s.Agreement.AgreeText) &&
           io.m(kAgr, "NOTAGREETEXT", s.Agreement.NotAgreeText) &&
           io.t(kAgr, "OKBUTTONTEXT", s.Agreement.OkButtonText) &&
           io.i(kAgr, "DEFAULTOPTION", s.Agreement.DefaultOption) &&
           io.i(kAgr, "FORMWIDTH", s.Agreement.FormWidth) && io.i(kAgr, "FORMHEIGHT", s.Agreement.FormHeight) &&
           io.i(kSec, "TYPE", s.Security.LoginType) && io.t(kSec, "FORMCAPTION", s.Security.FormCaption) &&
           io.x(kSec, "USERNAME", s.Security.UserName) && io.x(kSec, "PASSWORD", s.Security.Password) &&
           io.x(kSec, "AUTHENTICATIONCODE", s.Security.AuthenticationCode) &&
           io.t(kSec, "USERNAMETEXT", s.Security.UserNameText) &&
           io.t(kSec, "PASSWORDTEXT", s.Security.PasswordText) &&
           io.t(kSec, "AUTHENTICATIONTEXT", s.Security.AuthenticationText) &&
           io.t(kSec, "OKBUTTONTEXT", s.Security.OkButtonText) &&
           io.t(kSec, "CANCELBUTTONTEXT", s.Security.CancelButtonText) &&
           io.i(kSec, "ALLOWRETRY", s.Security.AllowRetry) &&
           io.m(kSec, "ERRMESSAGEINFO", s.Security.ErrMessageInfo) &&
           io.t(kSec, "ERRMESSAGECAPTION", s.Security.ErrMessageCaption) &&
           io.m(kSec, "CANNOTRETRYMESSAGEINFO", s.Security.CannotRetryMessageInfo) &&
           io.t(kSec, "CANNOTRETRYMESSAGECAPTION", s.Security.CannotRetryMessageCaption) &&
           io.i(kSec, "WHEN", s.Security.When);
}

// A method returns false when a value is refused and leaves the reason in error. By then ini may
// already hold some of the new values, which is why writeSettings hands out no bytes after a
// failure.
struct Writer {
    IniFile& ini;
    QString error;
    bool b(const QString& s, const char* k, bool v) { return i(s, k, v ? 1 : 0); }
    bool i(const QString& s, const char* k, qint32 v) {
        ini.setInteger(s, QLatin1String(k), v);
        return true;
    }
    bool u8(const QString& s, const char* k, quint8 v) { return i(s, k, v); }
    // A one-line text: the file refuses a line break in it, never cuts it.
    bool t(const QString& s, const char* k, const QString& v) { return ini.setValue(s, QLatin1String(k), v, &error); }
    bool m(const QString& s, const char* k, const QString& v) {
        const QString key = QLatin1String(k);
        if (!holdsLineBreak(v)) {
            if (!ini.setValue(s, key, v, &error)) return false;
            // Reader::m prefers the escaped key, so one left over from an earlier text with line
            // breaks would hide the text just written.
            ini.remove(s, key + kLinesSuffix);
            return true;
        }
        return ini.setValue(s, key, oneLine(v), &error) && ini.setValue(s, key + kLinesSuffix, escapeLines(v), &error);
    }
    // Login values are turned into the disc's bytes first and scrambled after that, because the
    // scrambling works byte by byte. A text with no such bytes is refused here with a message that
    // quotes it.
    bool x(const QString& s, const char* k, const QString& v) {
        QByteArray bytes;
        QString bad;
        if (!toDiscText(v, &bytes, &bad)) {
            error = unstorableTextMessage(v, bad);
            return false;
        }
        return ini.setValue(s, QLatin1String(k), ScrambleToHex(bytes), &error);
    }
};

// Reads each key with its default from the fresh record.
struct Reader {
    // Only borrowed: the parsed file has to outlive the Reader. The fields passed to the methods
    // already hold their defaults, so a key that is absent leaves its field unchanged.
    const IniFile& ini;
    bool b(const QString& s, const char* k, bool& v) {
        v = ini.readInteger(s, QLatin1String(k), v ? 1 : 0) != 0;
        return true;
    }
    bool i(const QString& s, const char* k, qint32& v) {
        v = ini.readInteger(s, QLatin1String(k), v);
        return true;
    }
    bool u8(const QString& s, const char* k, quint8& v) {
        // Keeps the low byte, so a number outside 0 to 255 wraps instead of being refused: 300 is
        // read as 44.
        v = quint8(ini.readInteger(s, QLatin1String(k), v) & 0xFF);
        return true;
    }
    bool t(const QString& s, const char* k, QString& v) {
        v = ini.readString(s, QLatin1String(k), v);
        return true;
    }
    // The escaped key when it is there and sound, else the plain one.
    bool m(const QString& s, const char* k, QString& v) {
        if (const auto lines = ini.value(s, QLatin1String(k) + kLinesSuffix))
            if (const auto text = unescapeLines(*lines)) {
                v = *text;
                return true;
            }
        return t(s, k, v);
    }
    bool x(const QString& s, const char* k, QString& v) {
        const auto stored = ini.value(s, QLatin1String(k));
        // An absent login value is no failure and keeps the default. A value that is there but
        // cannot be decoded ends the whole walk with false; no other method of the Reader does
        // that.
        if (!stored) return true;
        const auto bytes = UnscrambleFromHex(*stored);
        if (!bytes) return false;
        v = fromDiscText(*bytes);
        return true;
    }
};

} // namespace

// Writes two upper-case hex digits for each byte with a blank between pairs and none at the end:
// "AB" is 0x41 0x42 and gives "1B 18". No bytes give an empty text.
QString ScrambleToHex(const QByteArray& bytes) {
    QStringList pairs;
    // The cast matters where char is signed: bytes from 0x80 up must reach the scrambling as 128
    // to 255, not as negative numbers.
    for (char c : bytes)
        pairs << QStringLiteral("%1").arg(scrambled(quint8(c)), 2, 16, QLatin1Char('0')).toUpper();
    return pairs.join(QLatin1Char(' '));
}

// Takes chunks up to the next blank until nothing is left. A blank at the very end is accepted
// because the rest is then empty, but a leading blank gives an empty chunk, which is not a number.
std::optional<QByteArray> UnscrambleFromHex(const QString& text) {
    QByteArray out;
    QString rest = text;
    while (!rest.isEmpty()) {
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        const QString chunk = blank < 0 ? rest : rest.left(blank);
        rest = blank < 0 ? QString() : rest.mid(blank + 1);
        bool ok = false;
        const qulonglong v = chunk.toULongLong(&ok, 16);
        // toULongLong accepts a leading plus sign, so that form is refused separately.
        if (!ok || chunk.startsWith(QLatin1Char('+'))) return std::nullopt;
        // Only the low byte of a longer number counts: "11B" decodes like "1B", to 0x41.
        out.append(char(scrambled(quint8(v & 0xFF))));
    }
    return out;
}

QString settingsFilePath(const MenuModel& model) {
    return model.DiscFolder + QStringLiteral("/AutoRun.ext");
}

// Empty input is valid: no key is found and the record gets its defaults. LoadSettingsFile relies
// on this for a missing file.
bool readSettings(const QByteArray& bytes, LaunchdeckExtType* s) {
    IniFile ini;
    ini.parse(bytes);
    LaunchdeckExtType fresh;
    Reader r{ini};
    if (!eachKey(r, fresh)) return false;
    *s = fresh;
    return true;
}

// The previous content is parsed first so that lines other than the settings' own survive. On
// failure *out is untouched; error may be null.
bool writeSettings(const LaunchdeckExtType& s, const QByteArray& previous, QByteArray* out, QString* error) {
    IniFile ini;
    ini.parse(previous);
    Writer w{ini, {}};
    if (!eachKey(w, s)) {
        if (error) *error = w.error;
        return false;
    }
    *out = ini.bytes();
    return true;
}

bool LoadSettingsFile(MenuModel& model) {
    const QString path = resolvePath(settingsFilePath(model));
    QFile f(path);
    QByteArray bytes;
    if (f.exists()) {
        // A file that exists but cannot be opened, or is larger than 4 MiB, is a failure and not a
        // case for the defaults. SaveSettingsFile has the same limit, so it also refuses to
        // replace such a file.
        if (!f.open(QIODevice::ReadOnly) || f.size() > 4 * 1024 * 1024) {
            ShowErrorBox(QStringLiteral("Reading the settings file \"%1\" failed.").arg(path));
            return false;
        }
        bytes = f.readAll();
    }
    // Only an undecodable login value makes the walk fail, so the message can name the cause.
    if (!readSettings(bytes, &model.MenuSettings)) {
        ShowErrorBox(QStringLiteral("Reading the settings file \"%1\" failed: a login value is damaged.").arg(path));
        return false;
    }
    return true;
}

bool SaveSettingsFile(const MenuModel& model) {
    const QString path = resolvePath(settingsFilePath(model));
    QByteArray previous;
    QFile f(path);
    // The lines kept are the folder's own file's: a link of that name (or
    // anything else not a file) is replaced by the new file, and what it
    // leads to is neither read nor copied into the folder.
    const QFileInfo info(path);
    if (!info.isSymLink() && info.isFile()) {
        // The file's other lines are kept, so a file that cannot be read is not overwritten.
        if (!f.open(QIODevice::ReadOnly) || f.size() > 4 * 1024 * 1024) {
            ShowErrorBox(QStringLiteral("Saving the settings file \"%1\" failed: it cannot be read.").arg(path));
            return false;
        }
        previous = f.readAll();
        // Released before new content is written to the same path; on Windows an open handle can
        // keep a file from being replaced.
        f.close();
    }
    QByteArray bytes;
    QString error;
    // All values are checked and the new content is complete in memory before the disk is touched,
    // so a refused value leaves the old file as it was.
    if (!writeSettings(model.MenuSettings, previous, &bytes, &error)) {
        ShowErrorBox(QStringLiteral("Saving the settings file \"%1\" failed. %2").arg(path, error));
        return false;
    }
    if (!writeWholeFile(path, bytes)) {
        ShowErrorBox(QStringLiteral("Saving the settings file \"%1\" failed.").arg(path));
        return false;
    }
    return true;
}

void LoadSplashFile(const QString& folder, SplashFields* splash) {
    QFile f(resolvePath(folder + QStringLiteral("/autorun.spl")));
    // A missing, unreadable or oversized splash file just means the default fields, and no box is
    // shown.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxSplashFile) {
        *splash = SplashFields{};
        return;
    }
    readSplash(f.readAll(), splash);
}

void readSplash(const QByteArray& bytes, SplashFields* splash) {
    *splash = SplashFields{};
    QList<QByteArray> lines = bytes.split('\n');
    // Searches from the first line for each name, so the order of the lines does not matter and
    // the first of two equal names wins. Case is ignored but blanks are not trimmed: "SplashTime
    // =5" is not found. The value is everything after the first equals sign, so
    // "SplashImage=a=b.bmp" gives "a=b.bmp".
    auto find = [&](const char* name) -> std::optional<QString> {
        for (QByteArray l : lines) {
            if (l.endsWith('\r')) l.chop(1);
            const qsizetype eq = l.indexOf('=');
            if (eq < 0) continue;
            if (QString::fromLatin1(l.left(eq)).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return fromDiscText(l.mid(eq + 1));
        }
        return std::nullopt;
    };
    auto number = [&](const char* name, qint32& field) {
        qint32 v;
        // v is read only after a successful parse; with other text the field keeps its default.
        if (auto t = find(name); t && TryParseInt(*t, &v)) field = v;
    };
    // The two switches treat odd values differently: this one is on only for exactly "1", while
    // SplashClickStop is off only for exactly "0". A value of 2 therefore turns the first off and
    // the second on.
    if (auto t = find("SplashEnabled")) splash->SplashEnabled = *t == QLatin1String("1");
    if (auto t = find("SplashImage")) splash->SplashImage = *t;
    number("SplashStyle", splash->SplashStyle);
    number("SplashTime", splash->SplashTime);
    if (auto t = find("SplashClickStop")) splash->SplashClickStop = *t != QLatin1String("0");
    if (auto t = find("SplashSound")) splash->SplashSound = *t;
    number("SplashSoundStyle", splash->SplashSoundStyle);
    number("SplashSoundDelay", splash->SplashSoundDelay);
}

QByteArray splashFileBytes(const SplashFields& s, bool* ok, QString* error) {
    QByteArray out;
    *ok = true;
    auto line = [&](const char* name, const QString& value) {
        QByteArray v;
        QString bad;
        // A break inside a value would end its line early, and readSplash would take the remainder
        // for a line of its own.
        if (holdsLineBreak(value)) {
            // The first refusal is the one reported.
            if (*ok && error) *error = lineBreakMessage(QLatin1String(name));
            *ok = false;
        } else if (!toDiscText(value, &v, &bad)) {
            *ok = false;
            if (error) *error = unstorableTextMessage(value, bad);
        }
        // A refused value still adds its line, so the returned bytes may be used only when *ok is
        // true.
        out += QByteArray(name) + '=' + v + "\r\n";
    };
    line("SplashEnabled", s.SplashEnabled ? QStringLiteral("1") : QStringLiteral("0"));
    line("SplashImage", s.SplashImage);
    line("SplashStyle", QString::number(s.SplashStyle));
    line("SplashTime", QString::number(s.SplashTime));
    line("SplashClickStop", s.SplashClickStop ? QStringLiteral("1") : QStringLiteral("0"));
    line("SplashSound", s.SplashSound);
    line("SplashSoundStyle", QString::number(s.SplashSoundStyle));
    line("SplashSoundDelay", QString::number(s.SplashSoundDelay));
    return out;
}

bool SaveSplashFile(const QString& folder, const SplashFields& splash) {
    bool ok = false;
    QString error;
    // Built in full before the file is opened for writing, so a refused field leaves an existing
    // splash file alone.
    const QByteArray bytes = splashFileBytes(splash, &ok, &error);
    if (!ok) {
        ShowErrorBox(error);
        return false;
    }
    if (!writeWholeFile(resolvePath(folder + QStringLiteral("/autorun.spl")), bytes)) {
        ShowErrorBox(QStringLiteral("IO Error"));
        return false;
    }
    return true;
}

} // namespace kva::launchdeck
