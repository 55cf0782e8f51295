#pragma once
// What a subsystem's window runs with when a menu command opens it: the
// main window (owner of its dialogs and of the status bar), the controller
// link and the console's settings. Also how such a window hands a command
// word to the command window and opens a printed report, telling the
// operator in the status bar when that window is not part of the console
// yet.
#include "gatemind/core/cardrights.h"
#include "gatemind/windows/commandregistry.h"

#include <QString>
#include <functional>

class QWidget;

namespace gm {

struct WindowContext {
    QWidget* owner = nullptr;
    Link* link = nullptr;
    ConsoleSettings* settings = nullptr;
    // Panel 1 of the main window's status bar.
    std::function<void(const QString&)> status;

    // The context of a menu command: its window's status bar is reached
    // through that window's setStatusText slot.
    static WindowContext of(const CommandContext& c);
    void showStatus(const QString& text) const;
    // The status note of a window or command that is not part of the
    // console yet, named by its caption ("&" dropped).
    void notYet(const QString& caption) const;
    ConsoleSettings& values() const;  // settings, or the console's own
};

// Hands a word to the command window (see commandwindow.h). When no command
// window takes it, the status bar says so, naming `caption`; false then. A
// word that runs on the picked controllers asks for them every time
// (askControllersFor): a pick is never carried unseen from one job into the
// next.
bool handToCommandWindow(const WindowContext& ctx, const QString& word, const QString& caption,
                         QWidget* parent = nullptr, const QString& doorNo = QString());

// A word for several controllers: the controller picker asks which, and on
// OK hands the word to the command window. Without a command window nothing
// is asked and the status bar says so, naming `caption`. True when the
// operator chose OK.
bool askControllersFor(const WindowContext& ctx, const QString& word, const QString& caption,
                       QWidget* parent = nullptr);

// After a save that changed who may pass which doors. The cards that lost a
// right are owed deletions already (the save wrote them): the operator is
// asked whether to delete them from the controllers now, and the picker
// follows; after "No", a Cancel, or with deletions still unconfirmed, a box
// names every door that still opens for them (the list is offered again after
// each job and at log-in). Doors whose rights changed are named next, with
// the offer of `uploadWord` (prepared by `prepareUpload`) through the picker.
struct UploadOffer {
    QString word;  // empty: nothing is offered
    QString caption;
    std::function<void()> prepare;
};
void settleRightsChange(const WindowContext& ctx, const cardrights::Change& change, QWidget* parent = nullptr,
                        const UploadOffer& upload = {});

// After the card number of a person changed from `oldCard` to `newCard`
// (`change` as the save tracked it). The controllers hold the old card and
// not the new one, so the new card opens none of its doors yet: one question
// names those doors and offers both at once, the old card deleted and the
// person uploaded under the new one ("ReplaceCard", `upload.prepare` aims the
// person upload at the new card) on the controllers the picker asks for.
// After "No" or a Cancel one box names the doors that still open for the old
// card and says that the new one opens none until it is uploaded with
// `upload.caption`. A change that is not of that kind (the old card lost no
// door, or the new one may pass none) goes to settleRightsChange.
void settleCardChange(const WindowContext& ctx, const QString& oldCard, const QString& newCard,
                      const cardrights::Change& change, QWidget* parent, const UploadOffer& upload);

// The owed deletions, when there are any, named in one box that asks whether
// to send them now: true on OK. A list that cannot be read goes to the error
// log and asks nothing. Rows whose cards the database lets pass again leave
// the list first and are handed back in `regained`.
bool askToSendOwed(QWidget* parent, const QString& title = QString(),
                   QList<cardrights::DoorOfCard>* regained = nullptr);
// That question, and on OK the word that sends them handed to the command
// window; then, where cards passed again, the upload offered for those
// doors. True when the deletions were handed over.
bool offerOwedDeletions(const WindowContext& ctx, QWidget* parent = nullptr);

// Printed reports by name ("DataReport3"): the report layer registers the
// opener; until it does, openReport returns false.
using ReportOpener = std::function<void(const QString& report, QWidget* parent)>;
void setReportOpener(ReportOpener opener);
bool openReport(const QString& report, QWidget* parent);

// Words of our own that the subsystems' windows share.
inline constexpr int kWordNotInConsole = 1950;     // a window or command not part of the console yet
inline constexpr int kWordDelFromControllers = 1951;  // offer to delete cards from the controllers: %1 the cards
inline constexpr int kWordNotSaved = 1952;         // a save that failed, the reason follows
inline constexpr int kWordNotRemoved = 1953;       // a delete that failed, the reason follows
inline constexpr int kWordSaveChanges = 1954;      // unsaved changes of %1: store them first?
inline constexpr int kWordControllerPort = 2150;   // the link dialog's label of the controllers' TCP port
inline constexpr int kWordPortForced = 2151;       // %1 the port $KVA_CTL_PORT puts in force over the stored one
inline constexpr int kWordShowPin = 2152;          // the PIN boxes' action that shows the typed digits
inline constexpr int kWordComDevice = 2176;        // the link dialog's label of the device behind the COM port
inline constexpr int kWordDeviceForced = 2177;     // %1 the port number, %2 the device $KVA_COM<n> puts in force
inline constexpr int kWordDatabaseDevice = 2178;   // %1 the port number, %2 its device, which is the database's own file
inline constexpr int kWordBadSpeed = 2414;        // %1 a serial line speed the link dialog does not take
inline constexpr int kWordSearchCapped = 1960;     // a search box at its cap: %1 the most characters
inline constexpr int kWordReplaceCard = 2380;      // %1 the old card, %2 the new one, %3 its doors: send both now?
inline constexpr int kWordNewCardNowhere = 2381;   // %1 the new card, %2 its doors, %3 the command that uploads it
inline constexpr int kWordBlockCard = 2382;        // %1 the box (start or end card), %2 the most digits of a card
inline constexpr int kWordBlockOrder = 2383;       // a block range of unequal widths, or its start after its end
inline constexpr int kWordCheckWaits = 2384;       // the address book's connection check waits for the running job
QString windowWord(int n);

} // namespace gm
