#include "gatemind/windows/windowcontext.h"

#include "gatemind/core/consolesettings.h"
#include "gatemind/core/jobpicks.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/words.h"
#include "gatemind/commands/viewdispatch.h"
#include "gatemind/windows/commandwindow.h"
#include "gatemind/windows/controllerpicker.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace gm {

namespace {

const OwnWord kTexts[] = {
    {kWordNotInConsole, "此功能尚未加入主控台：", "此功能尚未加入主控台：", "Not part of the console yet: "},
    {kWordDelFromControllers, "是否也從控制器刪除這些卡號？\n%1", "是否也从控制器删除这些卡号？\n%1",
     "Delete these cards from the controllers as well?\n%1"},
    {kWordNotSaved, "未儲存：", "未保存：", "Not stored: "},
    {kWordNotRemoved, "未刪除：", "未删除：", "Not deleted: "},
    {kWordSaveChanges, "%1 已修改，是否先儲存？", "%1 已修改，是否先保存？", "%1 has changed. Store the changes first?"},
    {kWordControllerPort, "控制器 TCP 埠:", "控制器 TCP 端口:", "Controller TCP port:"},
    {kWordPortForced, "環境變數 KVA_CTL_PORT 指定使用埠 %1", "环境变量 KVA_CTL_PORT 指定使用端口 %1",
     "The variable KVA_CTL_PORT puts port %1 in use"},
    {kWordShowPin, "顯示", "显示", "Show"},
    {kWordComDevice, "裝置:", "设备:", "Device:"},
    {kWordDeviceForced, "環境變數 KVA_COM%1 指定使用裝置 %2", "环境变量 KVA_COM%1 指定使用设备 %2",
     "The variable KVA_COM%1 puts %2 in use"},
    {kWordDatabaseDevice, "COM%1 的裝置 %2 是資料庫本身的檔案，只有資料庫引擎可以開啟。請選擇序列埠裝置。",
     "COM%1 的设备 %2 是数据库本身的文件，只有数据库引擎可以打开。请选择串口设备。",
     "The device %2 of COM%1 is the site database's own file, which only the database engine opens. Choose a "
     "serial device."},
    {kWordBadSpeed, "「%1」不是序列埠可用的傳輸速率。請從清單選取，或輸入如 9600 的速率，可再加上同位、資料位元與停止位元（9600,n,8,1）。",
     "“%1”不是串口可用的传输速率。请从列表选取，或输入如 9600 的速率，可再加上校验、数据位与停止位（9600,n,8,1）。",
     "\"%1\" is not a speed the serial line runs at. Pick one from the list, or type a rate such as 9600, "
     "optionally followed by parity, data bits and stop bits (9600,n,8,1)."},
    {kWordSearchCapped, "搜尋條件最多 %1 個字元。", "搜索条件最多 %1 个字符。", "A search takes at most %1 characters."},
    {kWordReplaceCard,
     "卡號已由 %1 改為 %2。控制器上仍是 %1，%2 在上傳前無法開啟它可通行的門：%3\n\n是否現在從控制器刪除 %1 並上傳 %2？",
     "卡号已由 %1 改为 %2。控制器上仍是 %1，%2 在上传前无法开启它可通行的门：%3\n\n是否现在从控制器删除 %1 并上传 %2？",
     "The card number changed from %1 to %2. The controllers still hold %1, and %2 opens none of its doors until "
     "it is uploaded: %3\n\nDelete %1 from the controllers and upload %2 now?"},
    {kWordNewCardNowhere, "卡號 %1 在上傳前無法開啟任何門：%2\n可稍後以「%3」上傳。",
     "卡号 %1 在上传前无法开启任何门：%2\n可稍后以“%3”上传。",
     "Card %1 opens no door until it is uploaded: %2\nUpload it later with \"%3\"."},
    {kWordBlockCard, "%1：卡號只能是數字，最多 %2 位，且不可全為 0。", "%1：卡号只能是数字，最多 %2 位，且不可全为 0。",
     "%1 takes a card number: digits only, at most %2 of them, not all zeros."},
    {kWordBlockOrder, "起始卡號與結束卡號的位數須相同，且起始卡號不可大於結束卡號。",
     "起始卡号与结束卡号的位数须相同，且起始卡号不可大于结束卡号。",
     "The start and end card numbers need as many digits as each other, and the start must not come after the end."},
    {kWordCheckWaits, "連線正在執行其他工作：結束後才測試通訊錄中的位址。",
     "连接正在执行其他工作：结束后才测试通讯录中的地址。",
     "The link is busy with a job: the addresses of the book are tried when it has ended."},
};

ReportOpener& reportOpener() {
    static ReportOpener o;
    return o;
}

} // namespace

QString windowWord(int n) { return wordOrOwn(n, kTexts); }

WindowContext WindowContext::of(const CommandContext& c) {
    WindowContext ctx;
    ctx.owner = c.window;
    ctx.link = c.link;
    ctx.settings = c.settings;
    QPointer<QWidget> window(c.window);
    ctx.status = [window](const QString& text) {
        if (window) QMetaObject::invokeMethod(window, "setStatusText", Q_ARG(QString, text));
    };
    return ctx;
}

void WindowContext::showStatus(const QString& text) const {
    if (status) status(text);
}

void WindowContext::notYet(const QString& caption) const {
    QString what = caption;
    what.remove(QLatin1Char('&'));
    showStatus(windowWord(kWordNotInConsole) + what);
}

ConsoleSettings& WindowContext::values() const { return settings ? *settings : consoleSettings(); }

bool askControllersFor(const WindowContext& ctx, const QString& word, const QString& caption, QWidget* parent) {
    if (!commandWindowAvailable()) {
        ctx.notYet(caption.isEmpty() ? word : caption);
        return false;
    }
    return openControllerPicker(word, parent);
}

bool handToCommandWindow(const WindowContext& ctx, const QString& word, const QString& caption, QWidget* parent,
                         const QString& doorNo) {
    // A word for the picked controllers always goes through the picker: a
    // pick left from an earlier job would send it, unseen, to whichever
    // controllers that job had (a deletion to the elevator, not the door).
    if (doorNo.isEmpty() && ViewJobs::usesPickedControllers(word)) return askControllersFor(ctx, word, caption, parent);
    if (openCommandWindow(word, doorNo, parent)) return true;
    ctx.notYet(caption.isEmpty() ? word : caption);
    return false;
}

namespace {

QString doorNames(const QStringList& doorNos) {
    QStringList names;
    for (const QString& d : doorNos) {
        const QString name = Module1::GetDoorDesc(d).toString().trimmed();
        names << (name.isEmpty() ? d : name);
    }
    return names.join(QStringLiteral(", "));
}

// The doors that still open for `cards`, in one box; nothing when none does.
void tellOwed(const QStringList& cards, QWidget* parent) {
    QString err;
    const std::optional<QList<cardrights::Owed>> owed = cardrights::owed(kva::db::connection(), &err, cards);
    if (!owed) {
        kva::logError("settleRightsChange / DelCode_Temp", err);
        kva::MsgBox(Module1::GetWord(209) + "\r" + err, kva::vbExclamation, QString(), parent);
        return;
    }
    if (owed->isEmpty()) return;
    kva::MsgBox(cardrights::cardRightsWord(cardrights::kWordOwedKept).arg(cardrights::stillOpensText(*owed)),
                kva::vbOKOnly | kva::vbExclamation, QString(), parent);
}

// A disable date stored for doors that do not check it, in one box.
void tellDatesNotChecked(const cardrights::Change& change, QWidget* parent) {
    QStringList lines;
    for (const cardrights::DateNotChecked& d : change.datesNotChecked) {
        if (lines.size() == 12) {
            lines << cardrights::moreCardsText(int(change.datesNotChecked.size()) - 12);
            break;
        }
        lines << cardrights::cardRightsWord(cardrights::kWordDateNotChecked)
                     .arg(d.card, d.date.toString(QStringLiteral("yyyy/MM/dd")), doorNames(d.doorNos));
    }
    if (!lines.isEmpty())
        kva::MsgBox(lines.join(QStringLiteral("\n\n")), kva::vbOKOnly | kva::vbExclamation, QString(), parent);
}

} // namespace

void settleRightsChange(const WindowContext& ctx, const cardrights::Change& change, QWidget* parent,
                        const UploadOffer& upload) {
    const QStringList cards = change.lostCards();
    if (!cards.isEmpty()) {
        // Each card with the doors it may still open and why it may not; a
        // long list is shortened in the question, every card goes to the job.
        bool sent = false;
        const QString lines = cardrights::lostText(change.lost, [](const QString& d) { return doorNames({d}); }, 20);
        if (kva::MsgBox(windowWord(kWordDelFromControllers).arg(lines), kva::vbYesNo | kva::vbQuestion, QString(),
                        parent) == kva::vbYes) {
            // The job sends what the list owes for these cards, each at the
            // picked controllers that owe it.
            Module1::setDelCodeIDs(cards);
            sent = handToCommandWindow(ctx, QStringLiteral("DelOwed"),
                                       cardrights::cardRightsWord(cardrights::kWordOwedCommand), parent);
        }
        // The command window named what its job left owed; after "No" or a
        // Cancel it is said here.
        if (!sent) tellOwed(cards, parent);
    }
    tellDatesNotChecked(change, parent);
    if (change.changed.isEmpty() || upload.word.isEmpty()) return;
    // A door whose own save changed how it holds its persons says what changed.
    QStringList doors;
    for (const QString& d : change.changedDoors()) {
        const QString why = change.doorWhy.value(d);
        doors << (why.isEmpty() ? doorNames({d}) : doorNames({d}) + QStringLiteral(" (") + why + QLatin1Char(')'));
    }
    if (kva::MsgBox(cardrights::cardRightsWord(cardrights::kWordRightsDiffer).arg(doors.join(QStringLiteral(", "))),
                    kva::vbYesNo | kva::vbQuestion, QString(), parent) != kva::vbYes)
        return;
    if (upload.prepare) upload.prepare();
    askControllersFor(ctx, upload.word, upload.caption, parent);
}

void settleCardChange(const WindowContext& ctx, const QString& oldCard, const QString& newCard,
                      const cardrights::Change& change, QWidget* parent, const UploadOffer& upload) {
    QStringList newDoors;
    for (const cardrights::DoorOfCard& d : change.changed)
        if (d.card == newCard) newDoors << d.doorNo;
    if (newDoors.isEmpty() || !change.lostCards().contains(oldCard)) {
        settleRightsChange(ctx, change, parent, upload);
        return;
    }
    newDoors.sort();
    tellDatesNotChecked(change, parent);
    const QString doors = doorNames(newDoors);
    if (kva::MsgBox(windowWord(kWordReplaceCard).arg(oldCard, newCard, doors), kva::vbYesNo | kva::vbQuestion,
                    QString(), parent) == kva::vbYes) {
        Module1::setDelCodeIDs({oldCard});
        if (upload.prepare) upload.prepare();
        // The command window names what its job left undone.
        if (askControllersFor(ctx, QStringLiteral("ReplaceCard"), upload.caption, parent)) return;
    }
    QStringList said;
    QString err;
    const std::optional<QList<cardrights::Owed>> owed = cardrights::owed(kva::db::connection(), &err, {oldCard});
    if (!owed) kva::logError("settleCardChange / DelCode_Temp", err);
    else if (!owed->isEmpty())
        said << cardrights::cardRightsWord(cardrights::kWordOwedKept).arg(cardrights::stillOpensText(*owed));
    QString command = upload.caption;
    command.remove(QLatin1Char('&'));
    said << windowWord(kWordNewCardNowhere).arg(newCard, doors, command);
    kva::MsgBox(said.join(QStringLiteral("\n\n")), kva::vbOKOnly | kva::vbExclamation, QString(), parent);
}

bool askToSendOwed(QWidget* parent, const QString& title, QList<cardrights::DoorOfCard>* regained) {
    QString err;
    std::optional<QList<cardrights::Owed>> owed =
        cardrights::owed(kva::db::connection(), &err, {}, QString(), regained);
    if (!owed) {
        kva::logError("askToSendOwed / DelCode_Temp", err);
        return false;
    }
    // A deletion owed for a later day than the clock's cannot go now: it is
    // not offered, and goes by itself on that day.
    owed->removeIf([](const cardrights::Owed& o) { return o.waits; });
    // Every upload due goes with the owed deletions: the panel that names
    // this command counts them all, but those that wait for a later day.
    const std::optional<int> later = cardrights::dueWaiting(kva::db::connection(), &err);
    if (!later) kva::logError("askToSendOwed / UploadDue", err);
    const int due = cardrights::dueCount(kva::db::connection()) - later.value_or(0);
    if (owed->isEmpty() && due == 0) return false;
    const QString waiting = due > 0 ? cardrights::cardRightsWord(cardrights::kWordDueWaiting).arg(due) : QString();
    const QString text =
        owed->isEmpty()
            ? waiting + QStringLiteral("\n\n") + cardrights::cardRightsWord(cardrights::kWordDueOffer)
            : cardrights::cardRightsWord(cardrights::kWordOwedOffer).arg(cardrights::stillOpensText(*owed) +
                                                                          (due > 0 ? QStringLiteral("\n") + waiting
                                                                                   : QString()));
    return kva::MsgBox(text, kva::vbOKCancel | kva::vbExclamation, title, parent) == kva::vbOK;
}

bool offerOwedDeletions(const WindowContext& ctx, QWidget* parent) {
    QList<cardrights::DoorOfCard> regained;
    const bool handed = askToSendOwed(parent, QString(), &regained) &&
                        handToCommandWindow(ctx, QStringLiteral("DelRetry"),
                                            cardrights::cardRightsWord(cardrights::kWordOwedCommand), parent);
    // Owed rows whose cards the database lets pass again left the list: those
    // controllers hold the cards on older terms.
    if (!regained.isEmpty()) {
        cardrights::Change change;
        change.changed = regained;
        settleRightsChange(ctx, change, parent, UploadOffer{QStringLiteral("EncodeAll"), Module1::GetWord(1208), {}});
    }
    return handed;
}

void setReportOpener(ReportOpener opener) { reportOpener() = std::move(opener); }

bool openReport(const QString& report, QWidget* parent) {
    if (!reportOpener()) return false;
    reportOpener()(report, parent);
    return true;
}

} // namespace gm
