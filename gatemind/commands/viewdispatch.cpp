#include "gatemind/commands/viewdispatch.h"

#include "gatemind/collection/olderdownload.h"
#include "gatemind/commands/calendarupload.h"
#include "gatemind/commands/elevatorupload.h"
#include "gatemind/commands/doorjobs.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/commands/parameterquery.h"
#include "gatemind/commands/personframes.h"
#include "gatemind/core/conversions.h"
#include "gatemind/core/words.h"
#include "gatemind/link/doorlines.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkdb.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "platform/clock.h"
#include "platform/db.h"

#include <QHash>
#include <QSqlQuery>
#include <QPair>
#include <QSqlRecord>
#include <algorithm>

namespace gm::ViewJobs {

using Module1::GetWord;

namespace {

const OwnWord kDispatchWords[] = {
    {kWordNoControllerPicked, "沒有選擇控制器，未傳送任何資料", "没有选择控制器，未传送任何资料",
     "No controller was picked: nothing was sent"},
    {kWordNothingSent, "沒有傳送任何資料到控制器，原因請見記錄", "没有传送任何资料到控制器，原因请见记录",
     "Nothing was sent to any controller; the log says why"},
    {kWordAnswersOwed, "此控制器的連線仍保留給 %1 筆尚未收到的記錄回覆：現在不傳送任何資料，以免遺失記錄；下次收取記錄時會先讀取",
     "此控制器的连接仍保留给 %1 笔尚未收到的记录回复：现在不发送任何数据，以免丢失记录；下次收取记录时会先读取",
     "its connection is kept for %1 answer(s) to record requests still owed: nothing is sent now, so that their "
     "records are not lost; its next download reads them first"},
    {kWordNotTaken, "設定未完成：這些控制器沒有收到全部資料，原因請見記錄：%1",
     "设置未完成：这些控制器没有收到全部资料，原因请见记录：%1",
     "Setting not complete: these controllers did not take all that was sent; the log says why: %1"},
};

// The job's reports as they are, and the hint row (word 1366) once, right
// after the first row of a step that got no reply: the hint explains such a
// row and nothing else.
class NoReplyHint : public ForwardingObserver {
public:
    using ForwardingObserver::ForwardingObserver;
    void logRow(const LogRow& row) override {
        to_.logRow(row);
        if (hinted_ || !row.failed || row.result != verdictWord(Verdict::NoResponse)) return;
        hinted_ = true;
        LogRow hint;
        hint.event = hint.result = GetWord(1366);
        hint.time = row.time;
        to_.logRow(hint);
    }

private:
    bool hinted_ = false;
};

Step setupWith(const QString& code) {
    return [code](JobContext& ctx, const Target& t, StepEnv& env) {
        Setup(ctx, env.request.setup, t.doorNo, code, t.socketIndex);
    };
}

void timeStep(JobContext& ctx, const Target& t, StepEnv& env) {
    Time(ctx, t.doorNo, t.socketIndex, t.channel, false, env.request.clock);
}

void queryStep(JobContext& ctx, const Target& t, StepEnv&) { QueryParameters(ctx, t.doorNo, t.socketIndex); }

void getTimeStep(JobContext& ctx, const Target& t, StepEnv&) { GetTime(ctx, t.doorNo, t.socketIndex); }

void encodeStep(JobContext& ctx, const Target& t, StepEnv& env) {
    const PersonPicks& p = env.request.persons;
    EncodeOne(ctx, t.doorNo, t.socketIndex, p.encodeId, PersonEnv::fromSettings());
}

void encodeTickedStep(JobContext& ctx, const Target&, StepEnv& env) {
    const PersonPicks& p = env.request.persons;
    EncodeTicked(ctx, env.request.controllers, p.ticked, p.group, PersonEnv::fromSettings());
}

void encodeEveryoneStep(JobContext& ctx, const Target&, StepEnv& env) {
    EncodeEveryone(ctx, env.request.controllers, PersonEnv::fromSettings());
}

void encodeGroupStep(JobContext& ctx, const Target&, StepEnv& env) {
    EncodeGroup(ctx, env.request.controllers, env.request.persons.group, PersonEnv::fromSettings());
}

void elevatorSetStep(JobContext& ctx, const Target& t, StepEnv& env) {
    UploadElevatorGroups(ctx, env.request.floorGroups, t.doorNo, t.socketIndex);
}

QList<ViewCommand> buildTable() {
    const AfterEach close{true, 0, Pump::No};
    const AfterEach closePause{true, 2000, Pump::No};
    auto cmd = [](const char* word, Targets targets, const char* stepName, Step step, AfterEach after = {}) {
        ViewCommand c;
        c.word = QString::fromLatin1(word);
        c.targets = targets;
        c.stepName = QString::fromLatin1(stepName);
        c.step = std::move(step);
        c.after = after;
        return c;
    };
    using T = Targets;
    QList<ViewCommand> t{
        cmd("AutoClass", T::SelectedDoor, "UploadAutoClass", {}),
        cmd("DelPAM", T::SelectedDoor, "Setup", setupWith("0000")),
        cmd("DelRecord", T::SelectedDoor, "DelRecord", {}),
        cmd("HM", T::SelectedDoor, "Setup", setupWith("0018")),
        cmd("ZM", T::SelectedDoor, "Setup", setupWith("0016")),
        cmd("VM", T::SelectedDoor, "Setup", setupWith("0072")),
        cmd("ReSetBatch", T::SelectedDoor, "Setup", setupWith("0850")),
        cmd("ReSetRealTime", T::SelectedDoor, "Setup", setupWith("0750")),
        cmd("Setup", T::SelectedDoor, "Setup", setupWith(QString())),
        cmd("SetupAll", T::Picked, "Setup", setupWith(QString()), {true, 0, Pump::EveryController}),
        cmd("Search", T::SelectedDoor, "QueryParameters", queryStep),
        cmd("SearchAll", T::Picked, "QueryParameters", queryStep, {true, 2000, Pump::EveryController}),
        cmd("tz", T::SelectedDoor, "UploadTZ", {}),
        cmd("tzAll", T::Picked, "UploadTZ", {}, close),
        cmd("cardtz", T::SelectedDoor, "UploadCardTZ", {}),
        cmd("FreeAccesstz", T::SelectedDoor, "UploadFreeAccessTZ", {}),
        cmd("FreeAccessTZbyReader", T::ReaderDoor, "UploadFreeAccessTZ", {}),
        cmd("alarmtz", T::SelectedDoor, "UploadAlarmTZ", {}),
        cmd("Time", T::SelectedDoor, "Time", timeStep),
        cmd("TimeAdjust", T::EveryDoor, "Time", timeStep, {true, 2000, Pump::PerTarget}),
        cmd("TimeAll", T::Picked, "Time", timeStep, closePause),
        cmd("opendoor", T::SelectedDoor, "OpenDoor", {}),
        cmd("UploadElevator", T::Picked, "ElevatorSet", elevatorSetStep, {true, 0, Pump::PerTarget}),
        cmd("Encode", T::Picked, "Encode", encodeStep, {true, 0, Pump::PerTarget}),
        cmd("DelEncode", T::Picked, "DelCode", {}, {true, 0, Pump::PerTarget}),
        // The deletions a change of rights left owed, at the picked controllers.
        cmd("DelOwed", T::Picked, "SendOwedDeletions", {}, {true, 0, Pump::PerTarget}),
        // A changed card number: the old card deleted, the new one uploaded.
        cmd("ReplaceCard", T::Picked, "ReplaceCard", {}, {true, 0, Pump::PerTarget}),
        // The owed deletions, each to the controller that still holds the card.
        cmd("DelRetry", T::None, "SendOwedDeletions", {}),
        // The owed deletions of one controller, before it is deleted.
        cmd("DelRetryDoor", T::SelectedDoor, "SendOwedDeletions", {}),
        cmd("DoorInquire", T::Picked, "GatemindSet", {}, {true, 0, Pump::EveryController}),
        cmd("EncodeSelect", T::None, "EncodeTicked", encodeTickedStep),
        cmd("EncodeAll", T::None, "EncodeEveryone", encodeEveryoneStep),
        cmd("EncodeTG", T::None, "EncodeGroup", encodeGroupStep),
        cmd("SetHoliday", T::SelectedDoor, "UploadHolidays", {}),
        cmd("SetHolidayAll", T::Picked, "UploadHolidays", {}, close),
        cmd("OpenDoorAll", T::Picked, "OpenDoor", {}, {true, 2000, Pump::PerTarget}),
        cmd("OpenReader", T::ReaderDoor, "OpenReader", {}),
        cmd("UploadReaderParameter", T::ReaderDoor, "UploadReaderParameter", {}),
        cmd("UploadPin", T::SelectedDoor, "UploadPin", {}),
        cmd("ClearPin", T::SelectedDoor, "ClearPin", {}),
        cmd("GetTime", T::Picked, "GetTime", getTimeStep, closePause),
        // The blocked-card upload keeps its sockets open between controllers.
        cmd("BlockID", T::Picked, "UploadBlockCards", {}, {false, 0, Pump::EveryController}),
        cmd("SetBlockCardNo", T::SelectedDoor, "UploadBlockCards", {}),
    };
    // "Recall" is a word that runs nothing but still ends with the completion message.
    ViewCommand recall;
    recall.word = QStringLiteral("Recall");
    t.append(recall);
    for (ViewCommand& c : t) {
        if (c.word == QLatin1String("tz") || c.word == QLatin1String("tzAll") || c.word == QLatin1String("cardtz") ||
            c.word == QLatin1String("alarmtz") || c.word == QLatin1String("FreeAccesstz") ||
            c.word == QLatin1String("FreeAccessTZbyReader"))
            c.missingZoneCheck = true;
        if (c.word == QLatin1String("Encode") || c.word == QLatin1String("ReplaceCard") ||
            c.word == QLatin1String("EncodeSelect") ||
            c.word == QLatin1String("EncodeAll") || c.word == QLatin1String("EncodeTG"))
            c.emptiesRetryList = true;
        // A deletion a door did not get stays on its list for that door.
        if (c.word == QLatin1String("DelEncode") || c.word == QLatin1String("DelOwed") ||
            c.word == QLatin1String("DelRetryDoor"))
            c.stepTakesRefused = true;
    }
    for (ViewCommand& c : t) {
        if (Step s = calendarStep(c.word)) c.step = std::move(s);
        if (Step s = doorJobStep(c.word)) c.step = std::move(s);
    }
    return t;
}

QList<ViewCommand>& table() {
    static QList<ViewCommand> t = buildTable();
    return t;
}

PersonUpload& personUploadRef() {
    static PersonUpload p = [](JobContext& ctx, const QString& card, const QString& pin, const QString& doorNo,
                               int socketIndex, qint64 timeoutMs, bool elevator) {
        if (elevator) {
            ElevatorPerson(ctx, PersonEnv::fromSettings(), card, pin, doorNo, socketIndex, timeoutMs);
            return;
        }
        Encode(ctx, PersonEnv::fromSettings(), card, pin, doorNo, socketIndex, timeoutMs);
    };
    return p;
}

QString doorText(const QSqlRecord& r, const char* column) {
    const QVariant v = r.value(column);
    return v.isNull() ? QString() : v.toString();
}

void emptyRetryList() {
    QString err;
    if (!kva::db::exec(kva::db::connection(), "DELETE FROM Upload_Temp", {}, &err))
        linkdb::reportError("frmView.Form_Activate / Upload_Temp", err);
}

// Events let through once, then a 1 ms sleep.
void pumpOnce(JobContext& ctx) {
    ctx.link.pump();
    kva::appClock().sleepMs(1);
}

} // namespace

const QList<ViewCommand>& viewCommands() { return table(); }

QString dispatchWord(int n) { return wordOrOwn(n, kDispatchWords); }

bool usesPickedControllers(const QString& word) {
    if (word == QLatin1String("EncodeSelect") || word == QLatin1String("EncodeAll") ||
        word == QLatin1String("EncodeTG"))
        return true;
    const std::optional<ViewCommand> c = findViewCommand(word);
    return c && c->targets == Targets::Picked;
}

std::optional<ViewCommand> findViewCommand(const QString& word) {
    for (const ViewCommand& c : table())
        if (c.word == word) return c;
    return std::nullopt;
}

Step setViewStep(const QString& word, Step step) {
    for (ViewCommand& c : table())
        if (c.word == word) return std::exchange(c.step, std::move(step));
    return {};
}

namespace {
void runView(JobContext& ctx, const ViewRequest& request, const std::optional<ViewCommand>& command,
             ViewOutcome& outcome, MissedDoors& missed);
} // namespace

void MissedDoors::logRow(const LogRow& row) {
    to_.logRow(row);
    if (outcome_ && !row.barredWhy.isEmpty()) ++(row.barredSent ? outcome_->barredSent : outcome_->barredNotSent)[row.barredWhy];
    if (!row.failed) return;
    const QString door = row.doorNo.isEmpty() ? at : row.doorNo;
    if (!door.isEmpty() && !missed_.contains(door)) missed_ << door;
}

void NoteMissedDoors(JobContext& ctx, ViewOutcome& outcome, const std::function<void(JobContext&)>& body) {
    MissedDoors noted(ctx.observer, outcome.missedDoors, &outcome);
    JobContext job{ctx.link, noted, ctx.stop, ctx.readerType, ctx.cardLen, ctx.doorNo, ctx.turn};
    body(job);
}

void RunViewCommand(JobContext& ctx, const ViewRequest& request, const std::optional<ViewCommand>& command,
                    ViewOutcome& outcome) {
    NoReplyHint hint(ctx.observer);
    MissedDoors missed(hint, outcome.missedDoors, &outcome);
    JobContext job{ctx.link, missed, ctx.stop, ctx.readerType, ctx.cardLen, ctx.doorNo, ctx.turn};
    const quint64 framesBefore = ctx.link.framesWritten();
    runView(job, request, command, outcome, missed);
    outcome.sentNothing = command && command->step && ctx.link.framesWritten() == framesBefore;
}

namespace {
// The doors a job will speak to.
QStringList targetDoors(const ViewRequest& request, const ViewCommand& c, const QString& selected) {
    QStringList out;
    const auto picked = [&] {
        for (const Controller& k : request.controllers)
            if (k.Use) out << k.KeyName;
    };
    const auto fromSql = [&](const char* sql, const QVariantList& values) {
        QSqlQuery q(kva::db::connection());
        if (kva::db::exec(q, QString::fromLatin1(sql), values))
            while (q.next()) out << q.value(0).toString();
    };
    switch (c.targets) {
    case Targets::SelectedDoor: out << selected; break;
    case Targets::ReaderDoor:
        fromSql("SELECT DoorNo FROM Reader WHERE RdsNo = ?", {request.selectedReader});
        if (out.isEmpty()) out << selected;
        break;
    case Targets::Picked: picked(); break;
    case Targets::EveryDoor: fromSql("SELECT DoorNo FROM Door", {}); break;
    case Targets::None:
        picked();
        // The owed deletions, and the uploads due that go with them.
        if (c.word == QLatin1String("DelRetry") && kva::db::tableExists(kva::db::connection(), "DelCode_Temp"))
            fromSql("SELECT DISTINCT DoorNo FROM DelCode_Temp", {});
        if (c.word == QLatin1String("DelRetry") && kva::db::tableExists(kva::db::connection(), "UploadDue"))
            fromSql("SELECT DISTINCT DoorNo FROM UploadDue", {});
        break;
    }
    out.removeAll(QString());
    out.removeDuplicates();
    return out;
}

void runView(JobContext& ctx, const ViewRequest& asked, const std::optional<ViewCommand>& command,
             ViewOutcome& outcome, MissedDoors& missed) {
    // The doors whose connection is still kept for answers owed are left out.
    ViewRequest request = asked;
    // The selected door, its address and reader type.
    const QString selected = request.selectedDoor;
    bool found = false;
    const QSqlRecord door = linkdb::doorRow(selected, &found);
    const QString selectedIp = found ? doorText(door, "IPphone") : QString();
    const int selectedType = found ? doorText(door, "ReaderType").trimmed().toInt() : 0;
    int socket = Module1::GetSocketIndex(ctx, selectedIp);

    if (!command || !command->step) {
        if (socket > 0) Module1::CloseSocket(ctx, socket);
        return;
    }
    const ViewCommand& c = *command;
    if (c.emptiesRetryList) emptyRetryList();
    if (usesPickedControllers(c.word) &&
        std::none_of(request.controllers.begin(), request.controllers.end(), [](const Controller& k) { return k.Use; })) {
        // Said here, in red, and by the window at the end: a job that found no
        // controller to send to is no success.
        outcome.noController = true;
        Module1::AddResult(ctx, c.word, Verdict::Failed, QString(), QString(), dispatchWord(kWordNoControllerPicked));
        if (socket > 0) Module1::CloseSocket(ctx, socket);
        return;
    }

    // Answers a line still owes to an older controller's record requests
    // are read and stored before anything else goes on it. A connection
    // still kept for them gets nothing now: what the job sent would come
    // back behind them, and they would be lost; the door's row says so.
    const QStringList kept = Module1::TakeOwedAnswers(ctx, request.swipe, targetDoors(request, c, selected));
    for (const QString& doorNo : kept) {
        Module1::AddResult(ctx, linkdb::doorText(doorNo, "Description"), Verdict::Failed, doorNo, QString(),
                           dispatchWord(kWordAnswersOwed).arg(Module1::AnswersOwed(doorNo)));
        for (Controller& k : request.controllers)
            if (k.KeyName == doorNo) k.Use = false;
    }

    StepEnv env{request, QString()};
    // A person's upload that a door did not get waits on the retry list.
    const bool personWord = c.word == QLatin1String("Encode") || c.word == QLatin1String("ReplaceCard");
    const QString retryId = personWord ? request.persons.encodeId : QString();
    auto after = [&](const Target&) {
        if (c.after.closeSocket) Module1::CloseSocket(ctx, socket);
        if (c.after.pauseMs > 0) kva::appClock().sleepMs(c.after.pauseMs);
        if (c.after.pump == Pump::PerTarget) pumpOnce(ctx);
    };
    // The step for one door, unless the link kind in force does not reach
    // it: then its row says so and nothing is sent. True when the step ran.
    auto runStep = [&](const Target& t) {
        if (kept.contains(t.doorNo)) return false;
        if (!c.stepTakesRefused && Module1::RefuseDoor(ctx, t.socketIndex, t.doorNo, QString(), retryId)) return false;
        // Rows that name no controller are about the door the step is at.
        missed.at = t.doorNo;
        c.step(ctx, t, env);
        missed.at.clear();
        return true;
    };

    switch (c.targets) {
    case Targets::None:
        c.step(ctx, Target{}, env);
        break;
    case Targets::SelectedDoor:
        runStep(Target{selected, socket, selectedType, QString(), QString()});
        break;
    case Targets::ReaderDoor: {
        QString doorNo = selected;
        if (!request.selectedReader.isEmpty()) {
            QSqlQuery q(kva::db::connection());
            if (kva::db::exec(q, "SELECT DoorNo FROM Reader WHERE RdsNo = ?", {request.selectedReader}) && q.next())
                doorNo = q.value(0).toString();
        }
        socket = Module1::GetSocketIndex(ctx, linkdb::doorText(doorNo, "IPphone"));
        runStep(Target{doorNo, socket, linkdb::doorInt(doorNo, "ReaderType"), QString(), request.selectedReader});
        break;
    }
    case Targets::Picked: {
        const bool openAll = c.word == QLatin1String("OpenDoorAll");
        for (const Controller& k : request.controllers) {
            if (k.Use) {
                socket = Module1::GetSocketIndex(ctx, k.IPphone);
                const Target t{k.KeyName, socket, openAll ? 1 : k.ReaderType, QString(), QString()};
                if (runStep(t)) after(t);
            }
            if (c.after.pump == Pump::EveryController) pumpOnce(ctx);
        }
        break;
    }
    case Targets::EveryDoor: {
        // Read whole before the first step: no statement stays open across sends.
        QList<QPair<Target, QString>> doors;  // each with its IP address
        QSqlQuery q(kva::db::connection());
        QString err;
        if (!kva::db::exec(q, "SELECT DoorNo, IPphone, Channel FROM Door ORDER BY DoorNo", {}, &err)) {
            linkdb::reportError("frmView.Form_Activate / " + c.word, err);
            break;
        }
        while (q.next()) {
            Target t;
            t.doorNo = q.value(0).toString();
            t.channel = q.value(2).toString();
            doors.append({t, q.value(1).toString()});
        }
        q.finish();
        for (auto& [t, ip] : doors) {
            socket = Module1::GetSocketIndex(ctx, ip);
            t.socketIndex = socket;
            if (runStep(t)) after(t);
        }
        break;
    }
    }
    if (c.missingZoneCheck) outcome.missingZones = env.missingZones;
    if (socket > 0) Module1::CloseSocket(ctx, socket);
}
} // namespace

QString BarredSummary(const ViewOutcome& outcome) {
    // A reason that names a card (a date of it that names no day) is one of
    // many: the box names a few and counts the rest.
    constexpr int kReasons = 12;
    auto pairs = [](const QMap<QString, int>& counts) {
        QStringList out;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (out.size() == kReasons) {
                out << cardrights::moreCardsText(int(counts.size()) - kReasons);
                break;
            }
            out << it.key() + ": " + QString::number(it.value());
        }
        return out.join(QStringLiteral("; "));
    };
    QStringList lines;
    if (!outcome.barredSent.isEmpty())
        lines << cardrights::cardRightsWord(cardrights::kWordSentRefused).arg(pairs(outcome.barredSent));
    if (!outcome.barredNotSent.isEmpty())
        lines << cardrights::cardRightsWord(cardrights::kWordNotSentCount).arg(pairs(outcome.barredNotSent));
    return lines.join(QLatin1Char('\n'));
}

PersonUpload personUpload() { return personUploadRef(); }

PersonUpload setPersonUpload(PersonUpload upload) { return std::exchange(personUploadRef(), std::move(upload)); }

void RetryUploads(JobContext& ctx, const PersonUpload& upload) {
    struct Row {
        QString card, doorNo;
    };
    QList<Row> rows;
    {
        QSqlQuery q(kva::db::connection());
        QString err;
        if (!kva::db::exec(q, "SELECT ID, DoorNo FROM Upload_Temp ORDER BY ID", {}, &err)) {
            linkdb::reportError("frmView.RetryUploads", err);
            return;
        }
        while (q.next())
            rows.append({q.value(0).isNull() ? QString() : q.value(0).toString(),
                         q.value(1).isNull() ? QString() : q.value(1).toString()});
    }
    const QString defaultPin = PersonEnv::fromSettings().defaultPin;
    int socket = 0;
    QStringList doors;                  // in the order met
    QHash<QString, QStringList> sent;   // by door: the cards sent there again
    for (const Row& r : rows) {
        pumpOnce(ctx);
        if (r.card.isEmpty() || r.doorNo.isEmpty()) continue;
        bool employee = false;
        QString pin;
        {
            QSqlQuery q(kva::db::connection());
            if (kva::db::exec(q, "SELECT \"Password\" FROM Employee WHERE ID = ?", {r.card}) && q.next()) {
                employee = true;
                pin = q.value(0).toString().trimmed();
            }
        }
        if (!employee) {
            // Deleted since it failed: nothing to send, and it leaves the list.
            Module1::AddResult(ctx, GetWord(327) + ":" + r.card + ":" + linkdb::doorText(r.doorNo, "Description"),
                               Verdict::Complete, r.doorNo, r.card, personWord(kWordNotEmployee));
            continue;
        }
        if (pin.isEmpty()) pin = defaultPin;
        socket = Module1::GetSocketIndex(ctx, linkdb::doorText(r.doorNo, "IPphone"));
        // Not sent: the card stays listed for that door.
        if (Module1::RefuseDoor(ctx, socket, r.doorNo, GetWord(327) + ":" + r.card + ":" +
                                                          linkdb::doorText(r.doorNo, "Description"),
                                r.card))
            continue;
        if (!upload) continue;
        upload(ctx, r.card, pin, r.doorNo, socket, 2800, IsElevatorDoor(r.doorNo));
        if (!doors.contains(r.doorNo)) doors << r.doorNo;
        sent[r.doorNo] << r.card;
    }
    // What did not arrive goes again: the rights of the groups those cards
    // count in, where the controller takes group rights.
    for (const QString& doorNo : doors) {
        if (ctx.stopped()) break;
        const QSqlRecord door = linkdb::doorRow(doorNo);
        if (!TakesGroupRights(doorText(door, "ReaderType").trimmed().toInt(), Module1::StoredFlag(door.value("IsElevator"))))
            continue;
        socket = Module1::GetSocketIndex(ctx, doorText(door, "IPphone"));
        // Behind a hub channel that does not answer the rights stay unsent
        // and the cards listed for the next retry.
        SendRightsOfPersons(ctx, doorNo, socket, sent.value(doorNo));
    }
    if (socket > 0) Module1::CloseSocket(ctx, socket);
}

} // namespace gm::ViewJobs
