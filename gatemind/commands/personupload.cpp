#include "gatemind/commands/personupload.h"

#include "gatemind/commands/carddeletion.h"
#include "gatemind/commands/jobrows.h"
#include "gatemind/core/conversions.h"
#include "common/codepage.h"
#include "gatemind/collection/enrolment.h"
#include "gatemind/commands/elevatorupload.h"
#include "gatemind/commands/personframes.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/words.h"
#include "gatemind/link/doorlines.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/connect.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkdb.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <exception>
#include <optional>

namespace gm::ViewJobs {

using Module1::GetWord;

namespace {

QString (&text)(const QVariant&) = Module1::StoredText;

// Text typed into the site's tables goes into a frame as it is: a CR LF or
// another control character there would end the frame early or start a
// second one, so each becomes a blank.
QString frameText(const QVariant& v) {
    QString t = text(v);
    for (QChar& c : t)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char(' ');
    return t;
}

bool (&flag)(const QVariant&) = Module1::StoredFlag;

int number(const QVariant& v) { return text(v).trimmed().toInt(); }

// Events let through once, then a 1 ms sleep.
void pumpOnce(JobContext& ctx) {
    ctx.link.pump();
    kva::appClock().sleepMs(1);
}

qint64 doorTimeout(const QString& doorNo) { return Module1::GetDoorTimeout(doorNo); }

// A controller of a driver, as its door row tells.
struct Ctl {
    QString doorNo;
    int socket = 0;
    int readerType = 0;
    bool elevator = false;
    bool rights = false;
    QString description;
};

Ctl controllerOf(JobContext& ctx, const Controller& k) {
    Ctl c;
    c.doorNo = k.KeyName;
    c.socket = Module1::GetSocketIndex(ctx, k.IPphone);
    const QSqlRecord door = linkdb::doorRow(c.doorNo);
    c.readerType = number(door.value("ReaderType"));
    c.elevator = flag(door.value("IsElevator"));
    c.rights = TakesGroupRights(c.readerType, c.elevator);
    c.description = text(door.value("Description"));
    return c;
}

struct Person {
    QString id, pin, group;
};

// A controller that got none of the persons keeps each of them on the retry list.
void keepCardsListed(JobContext& ctx, const QString& doorNo, const QStringList& cards) {
    QString error;
    for (const QString& card : cards)
        if (!card.isEmpty()) {
            const QString e = Module1::KeepRetryList(ctx, doorNo, card, true);
            if (!e.isEmpty()) error = e;
        }
    if (!error.isEmpty()) ctx.observer.message(GetWord(209) + "\r" + error, kva::vbExclamation, QString());
}

void keepPersonsListed(JobContext& ctx, const QString& doorNo, const QList<Person>& persons) {
    QStringList cards;
    for (const Person& p : persons) cards << p.id;
    keepCardsListed(ctx, doorNo, cards);
}

// Selects the controller's hub channel where the line needs one. When the
// channel does not answer, one row says so and the persons that were to go
// there are listed for the retry, which selects the channel again.
bool channelSelected(JobContext& ctx, const Ctl& c, const QList<Person>& persons) {
    if (channelReady(ctx, c.doorNo, c.socket, c.description)) return true;
    keepPersonsListed(ctx, c.doorNo, persons);
    return false;
}

// A controller the link kind in force does not reach: its row says why, and
// the persons wait on the retry list for it.
bool refused(JobContext& ctx, const Ctl& c, const QList<Person>& persons) {
    if (!Module1::RefuseDoor(ctx, c.socket, c.doorNo, c.description)) return false;
    keepPersonsListed(ctx, c.doorNo, persons);
    return true;
}

// The persons' floor rights at an elevator controller; false when a stop ended it.
bool elevatorPersons(JobContext& ctx, const PersonEnv& env, const Ctl& c, const QList<Person>& persons) {
    const qint64 timeout = doorTimeout(c.doorNo);
    for (const Person& p : persons) {
        if (ctx.stopped()) return false;
        ElevatorPerson(ctx, env, p.id, p.pin, c.doorNo, c.socket, timeout);
        pumpOnce(ctx);
    }
    return true;
}

} // namespace

QString GetPersonMode(const QString& id, const QString& doorNo) {
    const auto r = firstRow("SELECT Mode FROM Person WHERE ID = ? AND DoorNo = ?", {id, doorNo},
                            "frmView.GetPersonMode");
    return r ? text(r->value(0)) : QString();
}

QString GetElevatorGroup(const QString& doorNo, const QString& id, bool* noFloorGroup) {
    if (noFloorGroup) *noFloorGroup = false;
    QString err;
    const std::optional<cardrights::CardGroup> g = cardrights::groupOf(kva::db::connection(), id, &err);
    if (!g) linkdb::reportError("frmView.GetElevatorGroup", err);
    const QString tgNo = g ? g->group : QString();
    if (tgNo.isEmpty()) return {};
    const auto right = firstRow("SELECT EID FROM TGSetting WHERE DoorNo = ? AND TGNo = ?", {doorNo, tgNo},
                                "frmView.GetElevatorGroup");
    if (!right) return {};
    const QString floorGroup = cardrights::floorGroupOf(*right);
    if (noFloorGroup) *noFloorGroup = floorGroup.isEmpty();
    return floorGroup;
}

bool Encode(JobContext& ctx, const PersonEnv& env, const QString& id, const QString& pinIn, const QString& doorNo,
            int socketIndex, qint64& uploadTimeMs, bool* silent) {
    if (silent) *silent = false;
    QString err;
    const std::optional<cardrights::CardAtDoor> look = LookAtCard(ctx, id, doorNo, "frmView.Encode");
    if (!look) return true;
    const QSqlRecord& door = look->door;
    const int readerType = number(door.value("ReaderType"));
    ctx.readerType = readerType;
    ctx.doorNo = doorNo;
    const QString description = text(door.value("Description"));
    const QString event = GetWord(327) + ":" + id + ":" + description;
    // Rows that resending would not mend leave the retry list alone.
    auto refuse = [&](const QString& eventText, const QString& why) {
        Module1::AddResult(ctx, eventText, Verdict::Failed, doorNo, QString(), why);
    };
    const QString tgNo = look->group.group;
    const std::optional<QSqlRecord>& right = look->right;
    if (ctx.stopped()) return true;

    PersonValues v;
    v.address = wireAddress(text(door.value("Address")));
    const int cardDigits = number(door.value("CardDigits"));
    v.card = CardField(id, cardDigits);
    v.pin = pinIn.trimmed().isEmpty() ? env.defaultPin : frameText(pinIn.trimmed());
    v.group = tgNo;
    if (right) {
        v.zone = right->value("ZZ").isNull() ? QStringLiteral("00") : text(right->value("ZZ"));
        v.legal = flag(right->value("Legal"));
        v.limits = flag(right->value("Limits"));
        v.antiPassback = number(right->value("AntiMode")) == 1;
    } else {
        v.zone = QStringLiteral("00");
    }
    v.mode = GetPersonMode(id, doorNo);
    v.showName = number(door.value("ShowName"));
    v.ruzividu = text(door.value("Ruzividu"));
    v.codePage = env.codePage;
    if (look->employee) {
        v.name = frameText(look->person.value("Name"));
        v.empId = frameText(look->person.value("EmpID"));
        v.endDate = look->sentEndDate();
    }

    const FormChoice choice = ChoosePersonForm(readerType, cardDigits, !v.mode.isEmpty(), v.showName == 1, v.ruzividu);
    if (choice.form == PersonForm::None) {
        refuse(event, personWord(kWordNotThisModel));
        // No upload ever carries the card there: none is due.
        if (!cardrights::dueVoid(kva::db::connection(), id, doorNo, &err))
            linkdb::reportError("frmView.Encode / UploadDue", err);
        return true;
    }
    // Every form carries the card field; without it the controller would
    // store the person under no card and still answer "G".
    if (!KnownCardDigits(cardDigits)) {
        RefuseCardDigits(ctx, event, doorNo, id, text(door.value("CardDigits")), "frmView.Encode");
        return true;
    }
    if (v.address.trimmed().isEmpty()) {
        refuse(event, personWord(kWordNoAddress));
        return true;
    }
    // A card the database bars here goes out so that the controller refuses
    // it, never with a right: whatever it holds from an older upload, a
    // restored database or another site is put right. A group whose rights
    // row there gives no right sends the person with the Legal digit "0",
    // where the frame carries the digit the controller decides by; anything
    // else sends the card's deletion.
    QString why;
    if (look->bar != cardrights::Bar::None) {
        why = look->barWhy(id);
        if (look->bar != cardrights::Bar::NoRight || !right || v.legal || !RefusesByLegalDigit(choice)) {
            RefuseByDeletion(ctx, id, doorNo, socketIndex, why);
            return true;
        }
        v.limits = false;  // no time of day either
    }

    if (!channelReady(ctx, doorNo, socketIndex, event, id)) {
        if (silent) *silent = true;
        return false;
    }

    BuiltFrame frame;
    try {
        const bool library = choice.form == PersonForm::PmCommand || choice.form == PersonForm::PmCommandOver;
        const kva::wire::IPotocol* codec = library ? Module1::FrameBuilder() : nullptr;
        if (library && !codec) {
            refuse(event, verdictWord(Verdict::Failed));  // the frame builder has told the operator why
            return true;
        }
        frame = PersonFrame(choice, v, codec);
    } catch (const std::exception& e) {
        const QString what = QString::fromLocal8Bit(e.what());
        kva::logError("frmView.Encode", doorNo + " " + id + ": " + what);
        refuse(event, GetWord(299) + what);
        return true;
    }

    if (uploadTimeMs < 1) uploadTimeMs = 3000;
    const qint64 timeout = uploadTimeMs;
    // With a right, the controller may hold the card from the first send on.
    if (why.isEmpty() && !cardrights::mayHold(kva::db::connection(), id, doorNo, &err)) {
        // Not sent: it stays on the retry list, and due where it was.
        linkdb::reportError("frmView.Encode / DelCode_Done", err);
        Module1::AddResult(ctx, event, Verdict::Failed, doorNo, id, GetWord(299) + err);
        return true;
    }
    // The controller's own reply alone is read: another controller's
    // acknowledgement is none.
    const SendOutcome sent = RunSendRule(
        PersonSendRule(readerType),
        [&] { return Module1::SendCardFrame(ctx, frame.bytes, v.address, timeout, socketIndex, frame.pin); },
        [](qint64 ms) { kva::appClock().sleepMs(ms); }, [&] { return ctx.stopped(); });
    if (sent.stopped || ctx.stopped()) return true;
    if (silent) *silent = sent.reply.isEmpty();

    Verdict verdict = Verdict::NoResponse;
    switch (JudgePersonReply(sent.reply, readerType, v.legal)) {
    case PersonReply::Succeed: verdict = Verdict::Succeed; break;
    case PersonReply::Complete: verdict = Verdict::Complete; break;
    case PersonReply::NoResponse: verdict = Verdict::NoResponse; break;
    case PersonReply::Failed: verdict = Verdict::Failed; break;
    case PersonReply::Inquire: {
        // A refused person without a right: the controller is asked whether
        // it still holds the card.
        QByteArray reply;
        for (int sends = 0; sends < 4 && reply.isEmpty(); ++sends) {
            if (ctx.stopped()) return true;
            reply = Module1::SendForOwnReply(ctx, InquiryFrame(v.address, id), v.address, ReplyForm::CardInquiry,
                                             timeout, socketIndex);
        }
        verdict = JudgeInquiryReply(reply, id);
        break;
    }
    }
    if (why.isEmpty()) {
        Module1::AddResult(ctx, event, verdict, doorNo, id);
        return true;
    }
    // The controller took the person as one it must refuse: a deletion owed
    // there is settled.
    if (!isFailure(verdict) && !cardrights::deletionConfirmed(kva::db::connection(), id, doorNo, &err))
        linkdb::reportError("frmView.Encode / DelCode_Temp", err);
    Module1::AddBarredResult(ctx, event, verdict, doorNo, id, verdictWord(verdict) + " (" + why + ")", why, true);
    return true;
}

RightsSent UploadGroupRights(JobContext& ctx, const QString& tgNo, const QString& doorNo, int socketIndex) {
    const QSqlRecord door = linkdb::doorRow(doorNo);
    const QString address = wireAddress(text(door.value("Address")));
    const QString description = text(door.value("Description"));
    const int readerType = number(door.value("ReaderType"));
    const QString event = GetWord(1624) + ":" + tgNo + ":" + description;

    const auto row = firstRow("SELECT * FROM TGSetting WHERE TGNo = ? AND DoorNo = ?",
                              {StoredGroupNumber(tgNo), doorNo}, "frmView.UploadGroupRights");
    if (address.trimmed().isEmpty()) {
        Module1::AddResult(ctx, event, Verdict::Failed, doorNo, QString(), personWord(kWordNoAddress));
        return RightsSent::CannotSend;
    }
    // Whatever went to the door before, the rights go only behind their own
    // answered channel select: past a silent one they would reach another
    // controller.
    if (!channelReady(ctx, doorNo, socketIndex, event)) return RightsSent::NotTaken;
    // A group without a rights row here may pass at no time: the controller
    // is sent that, whatever rights of the group it holds from before.
    GroupRightRow r;
    if (row) {
        for (int i = 0; i < 8; ++i) r.times[size_t(i)] = flag(row->value(QStringLiteral("Time%1").arg(i + 1)));
        r.legal = flag(row->value("Legal"));
        r.limits = flag(row->value("Limits"));
        for (int i = 0; i < 4; ++i) r.d[size_t(i)] = text(row->value(QStringLiteral("D%1").arg(i + 1)));
    }
    const QByteArray frame = GroupRightsFrame(address, tgNo, readerType, r);

    QByteArray reply;
    for (int sends = 0; sends < 4 && !reply.contains('G'); ++sends) {
        if (ctx.stopped()) return RightsSent::NotTaken;
        reply = Module1::SendCardFrame(ctx, frame, address, 3000, socketIndex);
        pumpOnce(ctx);
    }
    if (!reply.contains('G')) {
        reply.clear();
        for (int sends = 0; sends < 4 && !reply.contains('G'); ++sends) {
            if (ctx.stopped()) return RightsSent::NotTaken;
            reply = Module1::SendCardFrame(ctx, frame, address, 3000, socketIndex);
        }
    }
    const Verdict verdict = reply.contains('G') ? Verdict::Succeed : Verdict::NoResponse;
    Module1::AddResult(ctx, event, verdict, doorNo, QString(),
                       row ? QString() : verdictWord(verdict) + " (" + personWord(kWordNoGroupRights).arg(tgNo) + ")");
    return verdict == Verdict::Succeed ? RightsSent::Taken : RightsSent::NotTaken;
}

namespace {

// The group rights one controller got in a job, each group's once unless a
// driver sends it again: whether the controller took them. A person sent
// there is held as the database has it only once its group's rights have
// arrived; until then it waits on the retry list, whose retry sends both.
class RightsAt {
public:
    RightsAt(JobContext& ctx, const QString& doorNo, int socket, bool takesRights)
        : ctx_(ctx), doorNo_(doorNo), socket_(socket), on_(takesRights) {}
    // Sends the group's rights (as a driver's order asks for them).
    void send(const QString& group) {
        if (!on_ || ctx_.stopped()) return;
        const RightsSent sent = UploadGroupRights(ctx_, group, doorNo_, socket_);
        if (!ctx_.stopped()) sent_[group] = sent;
    }
    // After the person's own upload: its group's rights, unless they went
    // already, and the person listed while they did not arrive (unless no
    // sending again could bring them: a door without an address).
    void personSent(const QString& card, const QString& countingGroup) {
        if (!on_ || card.isEmpty() || ctx_.stopped()) return;
        const QString g = GroupToSend(countingGroup);
        if (!sent_.contains(g)) send(g);
        if (!ctx_.stopped() && sent_.value(g) == RightsSent::NotTaken) keepCardsListed(ctx_, doorNo_, {card});
    }

private:
    JobContext& ctx_;
    QString doorNo_;
    int socket_;
    bool on_;
    QHash<QString, RightsSent> sent_;
};

// A few persons' rows are looked up one by one; more are read in one go.
constexpr int kLookedUpOneByOne = 64;

// The group each card counts in, as its own upload reads it: a few cards
// each by itself, many from one read of every card's group.
void readCountingGroups(QList<Person>& persons, const char* place) {
    QString err;
    const QSqlDatabase db = kva::db::connection();
    if (persons.size() <= kLookedUpOneByOne) {
        for (Person& p : persons) {
            const std::optional<cardrights::CardGroup> g = cardrights::groupOf(db, p.id, &err);
            if (!g) {
                linkdb::reportError(QString::fromLatin1(place), err);
                return;
            }
            p.group = g->group;
        }
        return;
    }
    const std::optional<cardrights::Groups> groups = cardrights::everyGroup(db, &err);
    if (!groups) {
        linkdb::reportError(QString::fromLatin1(place), err);
        return;
    }
    for (Person& p : persons) p.group = groups->of(p.id).group;
}

// Each person's PIN, as its own upload reads it: a few each by itself,
// many from one read of every employee's (card numbers compared as the
// database compares them, without regard to letter case).
void readPins(QList<Person>& persons, const char* place) {
    if (persons.size() <= kLookedUpOneByOne) {
        for (Person& p : persons) p.pin = Module1::GetEmpPassword(p.id).trimmed();
        return;
    }
    QHash<QString, QString> pins;
    QSqlQuery q(kva::db::connection());
    q.setForwardOnly(true);
    QString err;
    if (!kva::db::exec(q, "SELECT ID, \"Password\" FROM Employee", {}, &err)) {
        linkdb::reportError(QString::fromLatin1(place), err);
        return;
    }
    while (q.next()) pins.insert(text(q.value(0)).toCaseFolded(), text(q.value(1)).trimmed());
    q.finish();
    for (Person& p : persons) p.pin = pins.value(p.id.toCaseFolded());
}

// Every employee in card order, each with its group.
QList<Person> everyEmployee() {
    QList<Person> out;
    QSqlQuery q(kva::db::connection());
    QString err;
    if (!kva::db::exec(q, "SELECT ID, \"Password\" FROM Employee ORDER BY ID", {}, &err)) {
        linkdb::reportError("frmView.EncodeEveryone", err);
        return out;
    }
    while (q.next()) out.append({text(q.value(0)).trimmed(), text(q.value(1)).trimmed(), QString()});
    q.finish();
    readCountingGroups(out, "frmView.EncodeEveryone");
    return out;
}

// The members of a group, in card order, with their PINs.
QList<Person> groupMembers(const QString& group) {
    QList<Person> out;
    QSqlQuery q(kva::db::connection());
    QString err;
    if (!kva::db::exec(q, "SELECT ID FROM Encode WHERE TGNo = ? OR TGNo = ? ORDER BY ID",
                       {group, StoredGroupNumber(group)}, &err)) {
        linkdb::reportError("frmView.EncodeGroup", err);
        return out;
    }
    while (q.next()) out.append({text(q.value(0)), QString(), QString()});
    q.finish();
    for (Person& p : out) p.pin = Module1::GetEmpPassword(p.id).trimmed();
    readCountingGroups(out, "frmView.EncodeGroup");
    return out;
}

QList<Person> tickedPersons(const QList<Module1::PickedCard>& ticked) {
    QList<Person> out;
    for (const Module1::PickedCard& c : ticked) out.append({c.id.trimmed(), c.password.trimmed(), QString()});
    readCountingGroups(out, "frmView.EncodeTicked");
    return out;
}

// The persons at a controller that is no elevator, each after the other,
// and after each the rights of its group where the controller takes group
// rights; false when a stop ended it.
bool personsAt(JobContext& ctx, const PersonEnv& env, const Ctl& c, const QList<Person>& persons, RightsAt& rights) {
    const qint64 timeout = doorTimeout(c.doorNo);
    for (const Person& p : persons) {
        if (ctx.stopped()) return false;
        qint64 t = timeout;
        // A hub channel that did not answer: the person waits on the retry list.
        if (Encode(ctx, env, p.id, p.pin, c.doorNo, c.socket, t)) rights.personSent(p.id, p.group);
        pumpOnce(ctx);
    }
    return true;
}

} // namespace

void SendRightsOfPersons(JobContext& ctx, const QString& doorNo, int socketIndex, const QStringList& cards) {
    const QSqlRecord door = linkdb::doorRow(doorNo);
    RightsAt rights(ctx, doorNo, socketIndex,
                    TakesGroupRights(number(door.value("ReaderType")), flag(door.value("IsElevator"))));
    QList<Person> persons;
    for (const QString& card : cards) persons.append({card, QString(), QString()});
    readCountingGroups(persons, "frmView.RetryUploads");
    for (const Person& p : persons) rights.personSent(p.id, p.group);
}

void EncodeEveryone(JobContext& ctx, const QList<Controller>& controllers, const PersonEnv& env) {
    const QList<Person> persons = everyEmployee();
    for (const Controller& k : controllers) {
        if (!k.Use) continue;
        if (ctx.stopped()) return;
        const Ctl c = controllerOf(ctx, k);
        if (refused(ctx, c, persons)) continue;
        if (!channelSelected(ctx, c, persons)) continue;
        if (c.elevator) {
            if (!elevatorPersons(ctx, env, c, persons)) return;
            continue;
        }
        const qint64 timeout = doorTimeout(c.doorNo);
        RightsAt rights(ctx, c.doorNo, c.socket, c.rights);
        QString lastGroup;  // the group whose rights this controller got last
        for (const Person& p : persons) {
            if (ctx.stopped()) return;
            // Each person behind the rights of its group, whenever the group
            // changes from the one sent last.
            const QString g = GroupToSend(p.group);
            if (c.rights && g != lastGroup) {
                rights.send(g);
                lastGroup = g;
            }
            qint64 t = timeout;
            if (Encode(ctx, env, p.id, p.pin, c.doorNo, c.socket, t)) rights.personSent(p.id, p.group);
            pumpOnce(ctx);
        }
    }
}

void EncodeTicked(JobContext& ctx, const QList<Controller>& controllers, const QList<Module1::PickedCard>& ticked,
                  const QString& group, const PersonEnv& env) {
    const QList<Person> persons = tickedPersons(ticked);
    for (const Controller& k : controllers) {
        if (!k.Use) continue;
        if (ctx.stopped()) return;
        const Ctl c = controllerOf(ctx, k);
        if (refused(ctx, c, persons)) continue;
        pumpOnce(ctx);
        // A channel that does not answer gets nothing, the chosen group's
        // rights neither: its persons wait on the retry list, whose retry
        // sends their groups' rights behind them.
        if (!channelSelected(ctx, c, persons)) continue;
        // The persons first, then the rights of the group chosen in the
        // time-group window and of each person's own group.
        QList<Person> sent;
        if (c.elevator) {
            elevatorPersons(ctx, env, c, persons);
        } else {
            const qint64 timeout = doorTimeout(c.doorNo);
            for (const Person& p : persons) {
                if (ctx.stopped()) break;
                qint64 t = timeout;
                if (Encode(ctx, env, p.id, p.pin, c.doorNo, c.socket, t)) sent << p;
                pumpOnce(ctx);
            }
        }
        RightsAt rights(ctx, c.doorNo, c.socket, c.rights);
        rights.send(GroupToSend(group));
        for (const Person& p : sent) rights.personSent(p.id, p.group);
    }
}

void EncodeGroup(JobContext& ctx, const QList<Controller>& controllers, const QString& group, const PersonEnv& env) {
    const QList<Person> persons = groupMembers(group);
    for (const Controller& k : controllers) {
        if (!k.Use) continue;
        if (ctx.stopped()) return;
        const Ctl c = controllerOf(ctx, k);
        if (refused(ctx, c, persons)) continue;
        if (channelSelected(ctx, c, persons)) {
            // The group's rights before its members; a member another
            // program left in a second group counts in the lower one, whose
            // rights follow it.
            RightsAt rights(ctx, c.doorNo, c.socket, c.rights);
            rights.send(GroupToSend(group));
            pumpOnce(ctx);
            if (c.elevator) {
                if (!elevatorPersons(ctx, env, c, persons)) return;
            } else if (!personsAt(ctx, env, c, persons, rights)) {
                return;
            }
        }
        pumpOnce(ctx);
    }
}

int EncodeCardsAt(JobContext& ctx, const QString& doorNo, int socketIndex, const QStringList& cards,
                  const PersonEnv& env) {
    QList<Person> persons;
    for (const QString& id : cards) {
        const QString card = id.trimmed();
        if (!card.isEmpty()) persons.append({card, QString(), QString()});
    }
    readPins(persons, "frmView.EncodeCardsAt");
    const QSqlRecord door = linkdb::doorRow(doorNo);
    const bool elevator = flag(door.value("IsElevator"));
    const qint64 timeout = doorTimeout(doorNo);
    if (!elevator) readCountingGroups(persons, "frmView.EncodeCardsAt");
    RightsAt rights(ctx, doorNo, socketIndex, TakesGroupRights(number(door.value("ReaderType")), elevator));
    for (qsizetype i = 0; i < persons.size(); ++i) {
        if (ctx.stopped()) return 0;
        const Person& p = persons[i];
        pumpOnce(ctx);
        bool silent = false;
        if (elevator) {
            ElevatorPerson(ctx, env, p.id, p.pin, doorNo, socketIndex, timeout, &silent);
        } else {
            qint64 t = timeout;
            // Rights sent past a hub channel that did not answer would reach another controller.
            if (!Encode(ctx, env, p.id, p.pin, doorNo, socketIndex, t, &silent)) silent = true;
            else if (!silent) rights.personSent(p.id, p.group);
        }
        if (silent && !ctx.stopped()) return int(persons.size() - i - 1);
    }
    return 0;
}

void EncodeOne(JobContext& ctx, const QString& doorNo, int socketIndex, const QString& id, const PersonEnv& env) {
    const QString card = id.trimmed();
    if (card.isEmpty()) return;
    const QSqlRecord door = linkdb::doorRow(doorNo);
    const bool elevator = flag(door.value("IsElevator"));
    const bool rights = TakesGroupRights(number(door.value("ReaderType")), elevator);
    pumpOnce(ctx);
    if (elevator) {
        ElevatorPerson(ctx, env, card, Module1::GetEmpPassword(card).trimmed(), doorNo, socketIndex, doorTimeout(doorNo));
        return;
    }
    qint64 t = doorTimeout(doorNo);
    // Rights sent past a hub channel that did not answer would reach another controller.
    if (!Encode(ctx, env, card, Module1::GetEmpPassword(card).trimmed(), doorNo, socketIndex, t) || !rights) return;
    // The rights of the group the card counts in, which its person frame names.
    SendRightsOfPersons(ctx, doorNo, socketIndex, {card});
}

} // namespace gm::ViewJobs
