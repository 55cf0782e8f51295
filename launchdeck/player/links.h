#pragma once
// Running a link: open a file or a web address, start a mail, print, play a
// sound, open the disc folder, close the menu; and the command addresses by
// which a disc page runs the same. Everything reaches the desktop through
// Desktop (tests put a recorder in its place). Nothing is opened or started
// outside the disc folder but web and mail addresses, and nothing goes
// through a shell.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace kva::launchdeck {

// The desktop's side of a link. Each call answers in the shell's terms: a
// value above 32 when the action started, else the failure's number (31: no
// application or print command for it).
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual int startProgram(const QString& program, const QStringList& arguments, const QString& folder) = 0;
    // A file in the desktop's application for it.
    virtual int openFile(const QString& path) = 0;
    // A web or mail address.
    virtual int openUrl(const QUrl& url) = 0;
    virtual int printFile(const QString& path) = 0;
    virtual int browseFolder(const QString& folder) = 0;
};

// The menu's one sound channel: a new sound ends the one playing.
class SoundChannel {
public:
    virtual ~SoundChannel() = default;
    // False when the file cannot be played (the failure stays silent).
    virtual bool play(const QString& path) = 0;
};

std::unique_ptr<Desktop> makeSystemDesktop();
std::unique_ptr<SoundChannel> makeMediaSound();

enum LinkAction : quint8 {
    laNone = 0, laOpenFile, laOpenUrl, laMailTo, laPlaySound, laPrint, laBrowseCd, laExit, laSpeech
};

// The shell's four arguments of a link, paths made local.
struct LinkArguments {
    QString verb, file, parameters, folder;
    bool operator==(const LinkArguments&) const = default;
};
std::optional<LinkArguments> MakeLinkArguments(quint8 action, const QString& target, const QString& parameters,
                                               const QString& startFolder, const QString& discFolder);

// The message of a failed link.
QString LinkFailureText(quint8 action, int result);
// The same, followed, when no program on this computer takes the link (31),
// by a line that says what kind of program is missing and names `subject`:
// the web address, the document or the folder.
QString LinkFailureText(quint8 action, int result, const QString& subject);

struct NavigationCommand {
    quint8 action;
    QString argument;
};
// The first command word of the fixed order found anywhere in `url`.
std::optional<NavigationCommand> ParseNavigationCommand(const QString& url);

// Whether `path` lies inside `folder` once "." and ".." are gone and links
// are followed (a missing path counts by its cleaned text).
bool InsideFolder(const QString& folder, const QString& path);

class LinkRunner {
public:
    LinkRunner(QString discFolder, Desktop& desktop, SoundChannel& sound, std::function<void()> closeWindow)
        : disc_(std::move(discFolder)), desktop_(desktop), sound_(sound), close_(std::move(closeWindow)) {}

    bool RunLink(quint8 action, const QString& target, const QString& parameters, const QString& startFolder,
                 qint32 showMode, bool closeAfter);
    bool PlaySoundFile(const QString& path);
    // True when `url` held a command (the navigation is then cancelled); the
    // command runs only when the page showing it is a disc page.
    bool RunNavigationCommand(const QString& url, bool fromDiscPage);

    // What a page does with a clicked address.
    enum class Navigation { Cancel, OpenInView, ToDesktop };
    Navigation BrowserBeforeNavigate(const QString& url, const QUrl& page);
    bool isDiscPage(const QUrl& page) const;

private:
    int execute(quint8 action, const LinkArguments& a);
    QString disc_;
    Desktop& desktop_;
    SoundChannel& sound_;
    std::function<void()> close_;
};

} // namespace kva::launchdeck
