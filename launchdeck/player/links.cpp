/*
 * Turns a link's action and texts into one desktop call, once disc paths are known to stay inside
 * the disc folder. RunLink handles sound and exit itself; other actions go through
 * MakeLinkArguments, which builds the paths, then execute, which checks them and answers with a
 * number that RunLink turns into success or an error box. Command addresses in pages take the same
 * road through RunNavigationCommand. The runner holds references to the desktop and sound objects,
 * so both must outlive it.
 */
#include "launchdeck/player/links.h"

#include "launchdeck/model/menu.h"

#include <QAudioOutput>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QProcess>
#include <QStandardPaths>

namespace kva::launchdeck {

namespace {

// RunLink takes a value above 32 as started, and 33 is the smallest. The failures are numbers
// LinkFailureText knows, except -1, which falls to its default text.
constexpr int kStarted = 33;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kDenied = 5;
constexpr int kNoApplication = 31;
constexpr int kOtherFailure = -1;

// execute denies a web link with any other scheme, so a file: address cannot skip the disc check
// by coming as a web link.
bool isWebOrMail(const QUrl& url) {
    const QString s = url.scheme().toLower();
    return s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("ftp") ||
           s == QLatin1String("mailto");
}

class SystemDesktop : public Desktop {
public:
    int startProgram(const QString& program, const QStringList& arguments, const QString& folder) override {
        return QProcess::startDetached(program, arguments, folder) ? kStarted : kOtherFailure;
    }
    int openFile(const QString& path) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path)) ? kStarted : kNoApplication;
    }
    int openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url) ? kStarted : kNoApplication; }
    int printFile(const QString& path) override {
        for (const char* command : {"lp", "lpr"}) {
            // lpr is tried only when lp is not installed; an lp that fails to start ends the
            // search with -1. The path goes as one argument, so spaces in it need no quoting.
            const QString program = QStandardPaths::findExecutable(QString::fromLatin1(command));
            if (!program.isEmpty()) return QProcess::startDetached(program, {path}) ? kStarted : kOtherFailure;
        }
        return kNoApplication;
    }
    int browseFolder(const QString& folder) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)) ? kStarted : kNoApplication;
    }
};

class MediaSound : public SoundChannel {
public:
    MediaSound() { player_.setAudioOutput(&output_); }
    bool play(const QString& path) override {
        player_.stop();
        player_.setSource(QUrl::fromLocalFile(path));
        if (player_.error() != QMediaPlayer::NoError) return false;
        player_.play();
        return player_.error() == QMediaPlayer::NoError;
    }

private:
    QMediaPlayer player_;
    QAudioOutput output_;
};

// Disc paths are made by joining texts, so a command's target must bring its own separator:
// "docs\a.pdf" becomes "\docs\a.pdf". Empty text stays empty, and the joined path is then the disc
// folder itself.
QString withBackslash(const QString& text) {
    return text.isEmpty() || text.startsWith(QLatin1Char('\\')) ? text : QLatin1Char('\\') + text;
}

QString absoluteClean(const QString& path) {
    return QDir::cleanPath(QFileInfo(path.isEmpty() ? QStringLiteral("/") : path).absoluteFilePath());
}

bool under(const QString& folder, const QString& path) {
    if (path == folder) return true;
    // The closing slash keeps siblings out: for "/media/cd" the prefix is "/media/cd/", which
    // "/media/cd2/a" does not start with. The root already ends with a slash and gets no second.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

} // namespace

std::unique_ptr<Desktop> makeSystemDesktop() {
    return std::make_unique<SystemDesktop>();
}

std::unique_ptr<SoundChannel> makeMediaSound() {
    return std::make_unique<MediaSound>();
}

std::optional<LinkArguments> MakeLinkArguments(quint8 action, const QString& target, const QString& parameters,
                                               const QString& startFolder, const QString& disc) {
    switch (action) {
    case laOpenFile:
        return LinkArguments{QStringLiteral("open"), resolvePath(disc + target), parameters,
                             resolvePath(disc + startFolder)};
    case laOpenUrl: return LinkArguments{QStringLiteral("open"), target, QString(), QString()};
    case laMailTo: return LinkArguments{QStringLiteral("open"), QStringLiteral("mailto:") + target, parameters, QString()};
    case laPrint: return LinkArguments{QStringLiteral("print"), resolvePath(disc + target), parameters, QString()};
    case laBrowseCd: return LinkArguments{QStringLiteral("explore"), resolvePath(disc), parameters, QString()};
    default: return std::nullopt;
    }
}

QString LinkFailureText(quint8 action, int result) {
    if (action == laMailTo) return QStringLiteral("Default email program not found on your system.");
    switch (result) {
    case 0: return QStringLiteral("The operating system is out of memory or resources.");
    case 2: return QStringLiteral("The specified file was not found.");
    case 3: return QStringLiteral("The specified path was not found.");
    case 5: return QStringLiteral("The operating system denied access to the specified file.");
    case 8: return QStringLiteral("There was not enough memory to complete the operation.");
    case 11: return QStringLiteral("The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).");
    case 26: return QStringLiteral("A sharing violation occurred.");
    case 27: return QStringLiteral("The filename association is incomplete or invalid.");
    case 28: return QStringLiteral("The DDE transaction could not be completed because the request timed out.");
    case 29: return QStringLiteral("The DDE transaction failed.");
    case 30:
        return QStringLiteral(
            "The DDE transaction could not be completed because other DDE transactions were being processed.");
    case 31: return QStringLiteral("There is no application associated with the given filename extension.");
    case 32: return QStringLiteral("The specified dynamic-link library was not found.");
    default: return QStringLiteral("Operation Error");
    }
}

QString LinkFailureText(quint8 action, int result, const QString& subject) {
    const QString text = LinkFailureText(action, result);
    // Only 31 can get a second line. Mail and other actions without a line of their own keep the
    // plain text.
    if (result != kNoApplication) return text;
    QString missing;
    switch (action) {
    case laOpenUrl:
        missing = QStringLiteral("No program on this computer is set up to open web addresses: \"%1\".");
        break;
    case laOpenFile:
        missing = QStringLiteral("No program on this computer is set up to open the document \"%1\".");
        break;
    case laPrint: missing = QStringLiteral("No print command (lp or lpr) was found to print \"%1\"."); break;
    case laBrowseCd:
        missing = QStringLiteral("No program on this computer is set up to show the folder \"%1\".");
        break;
    default: return text;
    }
    return text + QLatin1Char('\n') + missing.arg(subject);
}

std::optional<NavigationCommand> ParseNavigationCommand(const QString& url) {
    struct Word {
        const char* text;
        quint8 action;
        bool backslash;
    };
    // The order of this table decides, not the place in the address: in "CMD_EXIT CMD_OPEN=a" the
    // open wins, since it is tried first. CMD_BROWSE and CMD_EXIT need no "=", and RunLink does
    // not use the argument cut out for them.
    static const Word words[] = {
        {"CMD_OPEN=", laOpenFile, true},   {"CMD_EMAIL=", laMailTo, false}, {"CMD_SOUND=", laPlaySound, true},
        {"CMD_PRINT=", laPrint, true},     {"CMD_BROWSE", laBrowseCd, false}, {"CMD_EXIT", laExit, false},
        {"CMD_SPEECH=", laSpeech, true},
    };
    for (const Word& w : words) {
        const QString word = QString::fromLatin1(w.text);
        const qsizetype at = url.indexOf(word); // case counts
        if (at < 0) continue;
        QString argument = url.mid(at + word.size()).left(1000);
        if (w.backslash) argument = withBackslash(argument);
        return NavigationCommand{w.action, argument};
    }
    return std::nullopt;
}

bool InsideFolder(const QString& folder, const QString& path) {
    const QString f = absoluteClean(folder);
    const QString p = absoluteClean(path);
    if (!under(f, p)) return false;
    const QFileInfo info(p);
    if (!info.exists()) return true;
    // Links are followed: a link on the disc that points off it counts as off it.
    const QString realFolder = QFileInfo(f).canonicalFilePath();
    const QString real = info.canonicalFilePath();
    // Both sides are canonical because the disc folder may itself be reached through a link;
    // comparing it unresolved would refuse files that are inside. An empty canonical path refuses.
    return !realFolder.isEmpty() && !real.isEmpty() && under(realFolder, real);
}

int LinkRunner::execute(quint8 action, const LinkArguments& a) {
    switch (action) {
    case laOpenFile: {
        // The disc check comes before the existence test, so a path outside gets 5 whether or not
        // it exists.
        if (!InsideFolder(disc_, a.file)) return kDenied;
        const QFileInfo file(a.file);
        if (!file.exists()) return kFileNotFound;
        if (!QFileInfo(a.folder).isDir()) return kPathNotFound;
        if (!InsideFolder(disc_, a.folder)) return kDenied;
        // The canonical path is handed on, so the desktop gets the file that the links lead to and
        // that InsideFolder judged.
        const QString real = file.canonicalFilePath();
        // An executable file is started with its parameters split into a list, double quotes
        // holding words together. Anything else, folders included, goes to its desktop application
        // without the parameters.
        if (file.isFile() && file.isExecutable())
            return desktop_.startProgram(real, QProcess::splitCommand(a.parameters),
                                         QFileInfo(a.folder).canonicalFilePath());
        return desktop_.openFile(real);
    }
    case laOpenUrl: {
        if (a.file.trimmed().isEmpty()) return kFileNotFound;
        // fromUserInput gives a bare host name a scheme. It can also turn a local path into a
        // file: URL, which the scheme test below denies.
        const QUrl url = QUrl::fromUserInput(a.file);
        if (!url.isValid()) return kOtherFailure;
        if (!isWebOrMail(url)) return kDenied;
        return desktop_.openUrl(url);
    }
    case laMailTo: {
        const QUrl url(a.file);
        if (!url.isValid()) return kOtherFailure;
        return desktop_.openUrl(url);
    }
    case laPrint: {
        if (!InsideFolder(disc_, a.file)) return kDenied;
        const QFileInfo file(a.file);
        if (!file.isFile()) return kFileNotFound;
        return desktop_.printFile(file.canonicalFilePath());
    }
    case laBrowseCd:
        if (!QFileInfo(a.file).isDir()) return kPathNotFound;
        return desktop_.browseFolder(a.file);
    default: return kOtherFailure;
    }
}

bool LinkRunner::RunLink(quint8 action, const QString& target, const QString& parameters,
                         const QString& startFolder, qint32 showMode, bool closeAfter) {
    Q_UNUSED(showMode); // a window show command has no meaning here
    // Sound and exit need no desktop call and do not look at closeAfter. An exit returns false
    // although it closes the window.
    switch (action) {
    case laPlaySound: return PlaySoundFile(disc_ + target);
    case laExit:
        if (close_) close_();
        return false;
    default: break;
    }
    const auto arguments = MakeLinkArguments(action, target, parameters, startFolder, disc_);
    // None, speech and unknown actions end here quietly, without an error box.
    if (!arguments) return false;
    const int result = execute(action, *arguments);
    if (result > 32) {
        // Closing waits for a successful start, so the menu stays open behind an error box.
        if (closeAfter && close_) close_();
        return true;
    }
    ShowErrorBox(LinkFailureText(action, result, arguments->file));
    return false;
}

// A missing or outside file is reported in a box, one that will not play only by the false result.
// Existence is tested first, so a missing file outside the disc counts as not found, not denied.
bool LinkRunner::PlaySoundFile(const QString& path) {
    const QString local = resolvePath(path);
    if (!QFileInfo(local).isFile()) {
        ShowErrorBox(LinkFailureText(laPlaySound, kFileNotFound));
        return false;
    }
    if (!InsideFolder(disc_, local)) {
        ShowErrorBox(LinkFailureText(laPlaySound, kDenied));
        return false;
    }
    return sound_.play(QFileInfo(local).canonicalFilePath());
}

// The result tells whether a command was found, not whether it worked: a failed command must still
// cancel the navigation.
bool LinkRunner::RunNavigationCommand(const QString& url, bool fromDiscPage) {
    const auto command = ParseNavigationCommand(url);
    if (!command) return false;
    // A page from elsewhere cannot drive the disc: its command is only cancelled.
    if (fromDiscPage) RunLink(command->action, command->argument, QString(), QString(), 1, false);
    return true;
}

bool LinkRunner::isDiscPage(const QUrl& page) const {
    return page.isLocalFile() && InsideFolder(disc_, page.toLocalFile());
}

LinkRunner::Navigation LinkRunner::BrowserBeforeNavigate(const QString& url, const QUrl& page) {
    if (RunNavigationCommand(url, isDiscPage(page))) return Navigation::Cancel;
    const QUrl target = page.resolved(QUrl(url));
    // When the page's own address has no scheme, a relative target has none either; its path is
    // then judged like a local file.
    if (target.isLocalFile() || target.scheme().isEmpty()) {
        const QString path = target.isLocalFile() ? target.toLocalFile() : target.path();
        return InsideFolder(disc_, path) ? Navigation::OpenInView : Navigation::Cancel;
    }
    const QString scheme = target.scheme().toLower();
    // Web pages stay in the view. What is left of isWebOrMail, ftp and mailto, goes to the
    // desktop, and other schemes are cancelled.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return Navigation::OpenInView;
    return isWebOrMail(target) ? Navigation::ToDesktop : Navigation::Cancel;
}

} // namespace kva::launchdeck
