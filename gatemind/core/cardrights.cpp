#include "gatemind/core/cardrights.h"

#include "gatemind/core/conversions.h"
#include "gatemind/core/words.h"
#include "platform/clock.h"
#include "platform/db.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace gm::cardrights {

namespace {

const OwnWord kWords[] = {
    {kWordStillOpens, "卡號 %1 可能仍可開啟：%2（尚未確認刪除）", "卡号 %1 可能仍可开启：%2（尚未确认删除）",
     "card %1 may still open: %2 (no deletion confirmed)"},
    {kWordMoreCards, "... 另有 %1 張卡", "... 另有 %1 张卡", "... and %1 more cards"},
    {kWordOwedKept, "資料庫已取消這些卡號的權限，但控制器尚未確認刪除：\n%1\n\n"
                    "這些刪除已保留，每次工作結束及登入時會再提示，直到控制器確認為止。",
     "数据库已取消这些卡号的权限，但控制器尚未确认删除：\n%1\n\n"
     "这些删除已保留，每次工作结束及登录时会再提示，直到控制器确认为止。",
     "The database no longer lets these cards pass, but the controllers have not confirmed their deletion:\n%1\n\n"
     "The deletions are kept and offered again after each job and at log-in until every controller confirms."},
    {kWordOwedOffer, "資料庫已取消這些卡號的權限，但控制器尚未確認刪除：\n%1\n\n是否現在傳送這些刪除？",
     "数据库已取消这些卡号的权限，但控制器尚未确认删除：\n%1\n\n是否现在发送这些删除？",
     "The database no longer lets these cards pass, but the controllers have not confirmed their deletion:\n%1\n\n"
     "Send these deletions now?"},
    {kWordRightsDiffer, "這些控制器上的權限已與資料庫不同：%1\n\n是否現在上傳？",
     "这些控制器上的权限已与数据库不同：%1\n\n是否现在上传？",
     "These controllers now hold rights that differ from the database: %1\n\nUpload to them now?"},
    {kWordOwedCommand, "傳送待刪除的卡號", "发送待删除的卡号", "Send Owed Card Deletions"},
    {kWordNothingOwed, "所有控制器都已確認卡號刪除。", "所有控制器都已确认卡号删除。",
     "Every controller has confirmed its card deletions."},
    {kWordDateNotChecked,
     "卡號 %1 的停用日期 %2 已儲存，但這些控制器不檢查停用日期，過了這天仍會讓它通行：%3\n"
     "日期過後，主控台會將這些控制器上的刪除列為待刪除。",
     "卡号 %1 的停用日期 %2 已保存，但这些控制器不检查停用日期，过了这天仍会让它通行：%3\n"
     "日期过后，主控台会将这些控制器上的删除列为待删除。",
     "The disable date %2 of card %1 is stored, but these controllers do not check disable dates and will go on "
     "admitting the card after it: %3\nOnce the date has passed, the console owes the card's deletion there."},
    {kWordPassedDates, "%1 張卡已過停用日期：已列為待從控制器刪除（%2）。",
     "%1 张卡已过停用日期：已列为待从控制器删除（%2）。",
     "%1 cards passed their disable date: their deletion from the controllers is owed (%2)."},
    {kWordLostAt, "卡號 %1：%2（%3）", "卡号 %1：%2（%3）", "card %1: %2 (%3)"},
    {kWordLeftSite, "此卡號已不屬於任何人（人員已刪除或卡號已變更）", "此卡号已不属于任何人（人员已删除或卡号已变更）",
     "the card is no one's any more (a person deleted, a card number changed)"},
    {kWordNoRight, "在此沒有通行權限", "在此没有通行权限", "no right to pass there"},
    {kWordNoAddress, "控制器沒有位址", "控制器没有地址", "the controller has no address"},
    {kWordNoFloorGroup, "電梯沒有樓層群組", "电梯没有楼层群组", "no floor group at the elevator"},
    {kWordDatePassed, "停用日期已過", "停用日期已过", "its disable date has passed"},
    {kWordOwedNow, "控制器仍有 %1 筆卡號刪除尚未確認（%2）", "控制器仍有 %1 笔卡号删除尚未确认（%2）",
     "%1 card deletions not yet confirmed by the controllers (%2)"},
    {kWordNotSent, "未傳送：%1", "未传送：%1", "not sent: %1"},
};

QString (&text)(const QVariant&) = Module1::StoredText;

constexpr int kChunk = 400;  // cards bound in one statement

// The columns of a rights row that are no part of what the controller holds.
bool keyColumn(const QString& name) {
    return name.compare(QLatin1String("TGNo"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("DoorNo"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("IPphone"), Qt::CaseInsensitive) == 0;
}

// What decides how a door's controller holds its persons: its model, card
// width, address, kind (access or elevator) and whether it checks the
// disable date (*checks).
QString doorTerms(const QString& readerType, const QString& digits, const QString& address, bool elevator,
                  const QString& ruzividu, bool* checks) {
    *checks = doorChecksEndDate(readerType.toInt(), digits.toInt(), ruzividu, elevator);
    return QStringLiteral("door=%1/%2/%3/%4/%5")
        .arg(readerType, digits, address, elevator ? QStringLiteral("E") : QStringLiteral("A"),
             *checks ? QStringLiteral("C") : QStringLiteral("-"));
}

// What the controller of a door is sent for a card there (group, zone,
// flags, time slots, floor group, PIN, the end date where the door checks
// it, and the door's own model, card width, address, kind and check), and
// whether the door checks the disable date.
struct Held {
    QString terms;
    bool checksDate = false;
};
struct CardState {
    bool employee = false;  // the card is an employee's (with its disable date and PIN)
    bool grouped = false;   // it has an Encode row
    QDate disableDate;
    QString disableText;  // the date as stored: what the frame is sent from
    QString pin;
    QHash<QString, Held> doors;  // by door number; only where the card may pass
    QHash<QString, Bar> barred;  // where its group may pass but the rule bars the card
    bool onSite() const { return employee || grouped; }
    Bar barAt(const QString& doorNo) const {
        if (doors.contains(doorNo)) return Bar::None;
        if (!onSite()) return Bar::LeftSite;
        return barred.value(doorNo, Bar::NoRight);
    }
};
struct Snapshot {
    QHash<QString, CardState> cards;  // every card looked at, on the site or not
    QStringList addressed;            // the doors with an address, in order
};

// The doors where `cards` may pass on `today` (an invalid day: whatever
// their disable dates say), and with `doors` every door with an address.
std::optional<Snapshot> snapshot(const QSqlDatabase& db, const QStringList& cards, const QDate& today,
                                 QString* error, bool doors = true) {
    Snapshot out;
    QStringList unique = QStringList(cards);
    unique.removeDuplicates();
    unique.removeAll(QString());
    for (const QString& card : unique) out.cards.insert(card, CardState());
    if (doors) {
        QSqlQuery d(db);
        if (!kva::db::exec(d, QStringLiteral("SELECT DoorNo FROM Door WHERE TRIM(COALESCE(Address, '')) <> ''"
                                             " ORDER BY DoorNo"),
                           {}, error))
            return std::nullopt;
        while (d.next()) out.addressed << text(d.value(0));
    }
    for (int from = 0; from < unique.size(); from += kChunk) {
        const QStringList part = unique.mid(from, kChunk);
        const QVariantList values = kva::db::asValues(part);
        const QString in = kva::db::placeholders(part.size()) + QLatin1Char(')');
        // The person's own terms, for every card that is an employee's.
        QSqlQuery e(db);
        if (!kva::db::exec(e, QStringLiteral("SELECT ID, DisableDate, \"Password\" FROM Employee WHERE ID IN (") + in,
                           values, error))
            return std::nullopt;
        while (e.next()) {
            CardState& card = out.cards[text(e.value(0))];
            card.employee = true;
            card.disableDate = Module1::StoredDate(e.value(1));
            card.disableText = text(e.value(1));
            card.pin = text(e.value(2)).trimmed();
        }
        e.finish();
        QSqlQuery g(db);
        if (!kva::db::exec(g, QStringLiteral("SELECT DISTINCT ID FROM Encode WHERE ID IN (") + in, values, error))
            return std::nullopt;
        while (g.next()) out.cards[text(g.value(0))].grouped = true;
        g.finish();
        // A right counts where the group may pass (Legal) at a door that has
        // an address: a controller without one was never sent anything.
        QSqlQuery q(db);
        if (!kva::db::exec(q,
                           QStringLiteral("SELECT n.ID, d.ReaderType, d.CardDigits, d.Ruzividu, d.IsElevator, d.Address,"
                                          " n.TGNo, t.* FROM Encode n JOIN TGSetting t ON t.TGNo = n.TGNo"
                                          " JOIN Door d ON d.DoorNo = t.DoorNo"
                                          " WHERE t.Legal <> 0 AND n.ID IN (") +
                               in + QStringLiteral(" ORDER BY n.ID, t.DoorNo, n.TGNo"),
                           values, error))
            return std::nullopt;
        const QSqlRecord r = q.record();
        constexpr int kFirstRightColumn = 7;
        while (q.next()) {
            CardState& card = out.cards[text(q.value(0))];
            const QString doorNo = text(q.value(QStringLiteral("DoorNo")));
            const QString readerType = text(q.value(1)).trimmed(), digits = text(q.value(2)).trimmed();
            const QString address = text(q.value(5)).trimmed();
            const bool elevator = Module1::StoredFlag(q.value(4));
            bool checks = false;
            const QString door = doorTerms(readerType, digits, address, elevator, text(q.value(3)), &checks);
            // No frame reaches a controller without an address; no person
            // upload carries a card to an elevator door without a floor
            // group; and a card whose disable date has passed may pass no
            // door, whether the door checks the date or not (what it checks
            // is what its controller was last sent, which the console cannot
            // know).
            Bar bar = Bar::None;
            if (address.isEmpty()) bar = Bar::NoAddress;
            else if (today.isValid() && card.disableDate.isValid() && card.disableDate < today) bar = Bar::DatePassed;
            else if (elevator && text(q.value(QStringLiteral("EID"))).trimmed().isEmpty()) bar = Bar::NoFloorGroup;
            if (bar != Bar::None) {
                if (!card.barred.contains(doorNo)) card.barred.insert(doorNo, bar);
                continue;
            }
            QStringList terms{text(q.value(6)), card.pin, checks ? card.disableText : QString(), door};
            for (int i = kFirstRightColumn; i < r.count(); ++i)
                if (!keyColumn(r.fieldName(i))) terms << r.fieldName(i) + QLatin1Char('=') + text(q.value(i));
            Held& h = card.doors[doorNo];
            h.checksDate = checks;
            if (!h.terms.isEmpty()) h.terms += QLatin1Char('\n');
            h.terms += terms.join(QLatin1Char('|'));
        }
    }
    if (error) error->clear();
    return out;
}

Change compare(const Snapshot& before, const Snapshot& after) {
    Change c;
    QStringList cards = before.cards.keys() + after.cards.keys();
    cards.removeDuplicates();
    cards.sort();
    static const CardState none;
    for (const QString& card : cards) {
        const auto b = before.cards.constFind(card);
        const auto a = after.cards.constFind(card);
        const CardState& was = b == before.cards.constEnd() ? none : *b;
        const CardState& now = a == after.cards.constEnd() ? none : *a;
        // A card that left the site may be held by any controller it was
        // ever sent to, with or without a right there.
        if (was.onSite() && a != after.cards.constEnd() && !now.onSite()) {
            QStringList doors = before.addressed + was.doors.keys();
            doors.removeDuplicates();
            doors.sort();
            for (const QString& door : doors) c.lost << DoorOfCard{card, door, Bar::LeftSite};
            continue;
        }
        QStringList doors = was.doors.keys() + now.doors.keys();
        doors.removeDuplicates();
        doors.sort();
        for (const QString& door : doors) {
            const bool had = was.doors.contains(door), has = now.doors.contains(door);
            if (had && !has) c.lost << DoorOfCard{card, door, now.barAt(door)};
            else if (has && (!had || was.doors.value(door).terms != now.doors.value(door).terms))
                c.changed << DoorOfCard{card, door};
        }
    }
    return c;
}

// The disable dates a change set that doors where the card may pass do not
// check. A date from the year 2100 on is no end: the frames themselves send
// it as the "no end" form.
QList<DateNotChecked> datesNotChecked(const Snapshot& before, const Snapshot& after, const QDate& today) {
    QList<DateNotChecked> out;
    QStringList cards = after.cards.keys();
    cards.sort();
    for (const QString& card : cards) {
        const CardState& now = after.cards[card];
        const QDate date = now.disableDate;
        if (!date.isValid() || date < today || date.year() >= 2100) continue;
        const auto was = before.cards.constFind(card);
        if (was != before.cards.constEnd() && was->employee && was->disableDate == date) continue;
        DateNotChecked d{card, date, {}};
        for (auto it = now.doors.cbegin(); it != now.doors.cend(); ++it)
            if (!it->checksDate) d.doorNos << it.key();
        d.doorNos.sort();
        if (!d.doorNos.isEmpty()) out << d;
    }
    return out;
}

bool ensureOwedList(const QSqlDatabase& db, QString* error) {
    return kva::db::exec(db,
                         QStringLiteral("CREATE TABLE IF NOT EXISTS \"DelCode_Temp\" (\"ID\" VARCHAR(50),"
                                        " \"DoorNo\" VARCHAR(10))"),
                         {}, error);
}

bool dropOwedRow(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error) {
    return kva::db::exec(db, QStringLiteral("DELETE FROM DelCode_Temp WHERE ID = ? AND DoorNo = ?"), {card, doorNo},
                         error);
}

QDate today() { return kva::appClock().now().date(); }

bool failTx(const kva::db::Transaction& tx, QString* error) {
    if (error) *error = tx.error();
    return false;
}

} // namespace

QString cardRightsWord(int n) { return wordOrOwn(n, kWords); }

QString barText(Bar why) {
    switch (why) {
    case Bar::None: return QString();
    case Bar::LeftSite: return cardRightsWord(kWordLeftSite);
    case Bar::NoRight: return cardRightsWord(kWordNoRight);
    case Bar::NoAddress: return cardRightsWord(kWordNoAddress);
    case Bar::NoFloorGroup: return cardRightsWord(kWordNoFloorGroup);
    case Bar::DatePassed: return cardRightsWord(kWordDatePassed);
    }
    return QString();
}

std::optional<QStringList> groupCards(const QSqlDatabase& db, const QString& tgNo, QString* error) {
    QStringList cards;
    QSqlQuery q(db);
    if (!kva::db::exec(q, QStringLiteral("SELECT ID FROM Encode WHERE TGNo = ? ORDER BY ID"), {tgNo}, error))
        return std::nullopt;
    while (q.next()) cards << text(q.value(0));
    return cards;
}

std::optional<QStringList> cardsAtDoor(const QSqlDatabase& db, const QString& doorNo, QString* error) {
    QStringList cards;
    QSqlQuery q(db);
    if (!kva::db::exec(q,
                       QStringLiteral("SELECT DISTINCT n.ID FROM Encode n JOIN TGSetting t ON t.TGNo = n.TGNo"
                                      " WHERE t.DoorNo = ?"),
                       {doorNo}, error))
        return std::nullopt;
    while (q.next()) cards << text(q.value(0));
    q.finish();
    if (kva::db::tableExists(db, QStringLiteral("DelCode_Temp"))) {
        if (!kva::db::exec(q, QStringLiteral("SELECT ID FROM DelCode_Temp WHERE DoorNo = ?"), {doorNo}, error))
            return std::nullopt;
        while (q.next()) cards << text(q.value(0));
    }
    cards.removeDuplicates();
    cards.sort();
    return cards;
}

QStringList Change::lostCards() const {
    QStringList out;
    for (const DoorOfCard& d : lost) out << d.card;
    out.removeDuplicates();
    return out;
}

QStringList Change::changedCards() const {
    QStringList out;
    for (const DoorOfCard& d : changed) out << d.card;
    out.removeDuplicates();
    return out;
}

QStringList Change::changedDoors() const {
    QStringList out;
    for (const DoorOfCard& d : changed) out << d.doorNo;
    out.removeDuplicates();
    out.sort();
    return out;
}

bool stillOwed(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error) {
    if (!ensureOwedList(db, error)) return false;
    QSqlQuery q(db);
    if (!kva::db::exec(q, QStringLiteral("SELECT COUNT(*) FROM DelCode_Temp WHERE ID = ? AND DoorNo = ?"),
                       {card, doorNo}, error))
        return false;
    const bool listed = q.next() && q.value(0).toInt() > 0;
    q.finish();
    if (listed) return true;
    return kva::db::exec(db, QStringLiteral("INSERT INTO DelCode_Temp (ID, DoorNo) VALUES (?, ?)"), {card, doorNo},
                         error);
}

bool deletionConfirmed(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error) {
    if (!kva::db::tableExists(db, QStringLiteral("DelCode_Temp"))) return true;
    return dropOwedRow(db, card, doorNo, error);
}

std::optional<Bar> barAt(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error,
                         const QDate& day) {
    const std::optional<Snapshot> s = snapshot(db, {card}, day.isValid() ? day : today(), error, false);
    if (!s) return std::nullopt;
    return s->cards.value(card).barAt(doorNo);
}

bool uploadTaken(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error) {
    if (!kva::db::tableExists(db, QStringLiteral("DelCode_Temp"))) return true;
    // Most uploads owe nothing there: no lock is taken for them. A row that
    // comes meanwhile is a change's, which barred the card: it stays.
    QSqlQuery q(db);
    if (!kva::db::exec(q, QStringLiteral("SELECT COUNT(*) FROM DelCode_Temp WHERE ID = ? AND DoorNo = ?"),
                       {card, doorNo}, error))
        return false;
    const bool listed = q.next() && q.value(0).toInt() > 0;
    q.finish();
    if (!listed) return true;
    // Read and written under one lock: a change that bars the card meanwhile
    // keeps its row.
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    if (!tx.ok()) return failTx(tx, error);
    const std::optional<Bar> bar = barAt(db, card, doorNo, error);
    if (!bar) return false;
    if (*bar == Bar::None && !dropOwedRow(db, card, doorNo, error)) return false;
    return tx.commit() || failTx(tx, error);
}

bool doorChecksEndDate(int readerType, int cardDigits, const QString& ruzividu, bool elevator) {
    if (ruzividu.mid(1, 1) != QLatin1String("1")) return false;
    if (elevator) return cardDigits != 6;
    switch (readerType) {
    case 8: case 9: case 10: case 13: return true;
    case 4: return cardDigits != 4 && cardDigits != 6;
    default: return false;
    }
}

namespace {
// The lost doors into the retry list, inside the transaction of the change.
bool keepOwed(const QSqlDatabase& db, const QList<DoorOfCard>& lost, QString* error) {
    for (const DoorOfCard& d : lost)
        if (!stillOwed(db, d.card, d.doorNo, error)) return false;
    return true;
}

struct OwedRow {
    QString card, doorNo, door;
};
// The owed rows (of `cards`, at `doorNo`, when given), by card and door.
std::optional<QList<OwedRow>> owedRows(const QSqlDatabase& db, const QStringList& cards, const QString& doorNo,
                                       QString* error) {
    QList<OwedRow> out;
    if (!kva::db::tableExists(db, QStringLiteral("DelCode_Temp"))) return out;
    QStringList unique = cards;
    unique.removeDuplicates();
    unique.sort();
    // Every card at once, or the given ones a chunk at a time.
    for (int from = 0; from == 0 || from < unique.size(); from += kChunk) {
        const QStringList part = unique.mid(from, kChunk);
        QStringList where;
        QVariantList values;
        if (!part.isEmpty()) {
            where << QStringLiteral("o.ID IN (") + kva::db::placeholders(part.size()) + QLatin1Char(')');
            values = kva::db::asValues(part);
        }
        if (!doorNo.isEmpty()) {
            where << QStringLiteral("o.DoorNo = ?");
            values << doorNo;
        }
        QSqlQuery q(db);
        if (!kva::db::exec(q,
                           QStringLiteral("SELECT DISTINCT o.ID, o.DoorNo, d.Description FROM DelCode_Temp o"
                                          " LEFT JOIN Door d ON d.DoorNo = o.DoorNo") +
                               (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(" AND ")) +
                               QStringLiteral(" ORDER BY o.ID, o.DoorNo"),
                           values, error))
            return std::nullopt;
        while (q.next()) out << OwedRow{text(q.value(0)), text(q.value(1)), text(q.value(2)).trimmed()};
        if (part.isEmpty()) break;
    }
    return out;
}

// A door where an owed card may pass again keeps the card: its deletion is
// no longer owed there, and what the controller holds may differ from the
// database (it counts as changed).
bool dropRegained(const QSqlDatabase& db, const Snapshot& now, const QList<OwedRow>& rows, QList<DoorOfCard>& regained,
                  QString* error) {
    for (const OwedRow& o : rows) {
        const auto it = now.cards.constFind(o.card);
        if (it == now.cards.constEnd() || it->barAt(o.doorNo) != Bar::None) continue;
        if (!dropOwedRow(db, o.card, o.doorNo, error)) return false;
        const bool listed = std::any_of(regained.cbegin(), regained.cend(), [&](const DoorOfCard& d) {
            return d.card == o.card && d.doorNo == o.doorNo;
        });
        if (!listed) regained << DoorOfCard{o.card, o.doorNo};
    }
    return true;
}

} // namespace

bool trackChange(const QSqlDatabase& db, const QStringList& before, const QStringList& after,
                 const std::function<bool()>& write, Change* change, QString* error) {
    const QDate day = today();
    const std::optional<Snapshot> was = snapshot(db, before, day, error);
    if (!was) return false;
    if (!write()) return false;
    const std::optional<Snapshot> now = snapshot(db, after, day, error, false);
    if (!now) return false;
    Change c = compare(*was, *now);
    if (!keepOwed(db, c.lost, error)) return false;
    if (!now->cards.isEmpty()) {
        const std::optional<QList<OwedRow>> rows = owedRows(db, now->cards.keys(), QString(), error);
        if (!rows || !dropRegained(db, *now, *rows, c.changed, error)) return false;
    }
    c.datesNotChecked = datesNotChecked(*was, *now, day);
    if (change) *change = std::move(c);
    return true;
}

namespace {
// The door's terms as its row stands now.
std::optional<QString> doorHolds(const QSqlDatabase& db, const QString& doorNo, QString* error) {
    QSqlQuery q(db);
    if (!kva::db::exec(q,
                       QStringLiteral("SELECT ReaderType, CardDigits, Address, IsElevator, Ruzividu FROM Door"
                                      " WHERE DoorNo = ?"),
                       {doorNo}, error))
        return std::nullopt;
    if (!q.next()) return QString();
    bool checks = false;
    return doorTerms(text(q.value(0)).trimmed(), text(q.value(1)).trimmed(), text(q.value(2)).trimmed(),
                     Module1::StoredFlag(q.value(3)), text(q.value(4)), &checks);
}
} // namespace

bool trackDoorChange(const QSqlDatabase& db, const QString& doorNo, const std::function<bool()>& write,
                     Change* change, QString* error) {
    const std::optional<QStringList> cards = cardsAtDoor(db, doorNo, error);
    if (!cards) return false;
    const std::optional<QString> was = doorHolds(db, doorNo, error);
    if (!was) return false;
    Change c;
    if (!trackChange(db, *cards, *cards, write, &c, error)) return false;
    const std::optional<QString> now = doorHolds(db, doorNo, error);
    if (!now) return false;
    if (*now != *was) {
        const std::optional<QList<OwedRow>> rows = owedRows(db, {}, doorNo, error);
        if (!rows) return false;
        QStringList owedCards;
        for (const OwedRow& o : *rows) owedCards << o.card;
        const std::optional<Snapshot> s = snapshot(db, owedCards, today(), error, false);
        if (!s) return false;
        for (const OwedRow& o : *rows) {
            const bool listed = std::any_of(c.lost.cbegin(), c.lost.cend(), [&](const DoorOfCard& d) {
                return d.card == o.card && d.doorNo == o.doorNo;
            });
            if (!listed) c.lost << DoorOfCard{o.card, o.doorNo, s->cards.value(o.card).barAt(o.doorNo)};
        }
    }
    if (change) *change = std::move(c);
    return true;
}

std::optional<Change> heldOnOlderTerms(const QSqlDatabase& db, const QStringList& cards, QString* error) {
    const std::optional<Snapshot> now = snapshot(db, cards, today(), error, false);
    if (!now) return std::nullopt;
    return compare(Snapshot(), *now);
}

namespace {
// The look's rule: a passed date is a loss at every door. A look recorded
// under another rule (or none) is not trusted.
const char kLookRule[] = "every door";
} // namespace

std::optional<QStringList> owePassedDisableDates(const QSqlDatabase& db, const QDate& day, QString* error) {
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    if (!tx.ok()) {
        if (error) *error = tx.error();
        return std::nullopt;
    }
    if (!kva::db::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS \"DisableDateLook\" (\"LookedOn\" VARCHAR(10),"
                                          " \"Rule\" VARCHAR(20))"),
                       {}, error))
        return std::nullopt;
    if (!kva::db::columnExists(db, QStringLiteral("DisableDateLook"), QStringLiteral("Rule")) &&
        !kva::db::exec(db, QStringLiteral("ALTER TABLE \"DisableDateLook\" ADD COLUMN \"Rule\" VARCHAR(20)"), {}, error))
        return std::nullopt;
    // The day of the last look: dates before it were looked at then. A day
    // after today was recorded by a clock that ran ahead: the dates between
    // would never be looked at, so every past date is looked at again.
    QDate last;
    {
        QSqlQuery q(db);
        if (!kva::db::exec(q, QStringLiteral("SELECT LookedOn FROM DisableDateLook WHERE Rule = ?"),
                           {QLatin1String(kLookRule)}, error))
            return std::nullopt;
        while (q.next()) {
            const QDate d = Module1::StoredDate(q.value(0));
            if (d.isValid() && (!last.isValid() || d > last)) last = d;
        }
    }
    if (last.isValid() && last > day) last = QDate();
    QStringList cards;
    {
        QSqlQuery q(db);
        if (!kva::db::exec(q, QStringLiteral("SELECT ID, DisableDate FROM Employee WHERE DisableDate IS NOT NULL"), {},
                           error))
            return std::nullopt;
        while (q.next()) {
            const QDate d = Module1::StoredDate(q.value(1));
            if (d.isValid() && d < day && (!last.isValid() || d >= last)) cards << text(q.value(0));
        }
    }
    const std::optional<Snapshot> before = snapshot(db, cards, QDate(), error, false);
    if (!before) return std::nullopt;
    const std::optional<Snapshot> after = snapshot(db, cards, day, error, false);
    if (!after) return std::nullopt;
    const Change c = compare(*before, *after);
    // A deletion a controller confirmed before is not owed again: only a
    // date that passed since the last look counts.
    if (!keepOwed(db, c.lost, error)) return std::nullopt;
    if (!kva::db::exec(db, QStringLiteral("DELETE FROM DisableDateLook"), {}, error) ||
        !kva::db::exec(db, QStringLiteral("INSERT INTO DisableDateLook (LookedOn, Rule) VALUES (?, ?)"),
                       {day.toString(Qt::ISODate), QLatin1String(kLookRule)}, error))
        return std::nullopt;
    if (!tx.commit()) {
        if (error) *error = tx.error();
        return std::nullopt;
    }
    return c.lostCards();
}

std::optional<QList<Owed>> owed(const QSqlDatabase& db, QString* error, const QStringList& cards,
                                const QString& doorNo, QList<DoorOfCard>* regained) {
    QList<Owed> out;
    if (regained) regained->clear();
    if (!kva::db::tableExists(db, QStringLiteral("DelCode_Temp"))) return out;
    // Each row is read against the rule of today, under the write lock, so
    // a change made meanwhile cannot slip between the look and the drop.
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    if (!tx.ok()) {
        failTx(tx, error);
        return std::nullopt;
    }
    const std::optional<QList<OwedRow>> rows = owedRows(db, cards, doorNo, error);
    if (!rows) return std::nullopt;
    QStringList owedCards;
    for (const OwedRow& o : *rows) owedCards << o.card;
    const std::optional<Snapshot> now = snapshot(db, owedCards, today(), error, false);
    if (!now) return std::nullopt;
    QList<DoorOfCard> back;
    if (!dropRegained(db, *now, *rows, back, error)) return std::nullopt;
    if (!tx.commit()) {
        failTx(tx, error);
        return std::nullopt;
    }
    for (const OwedRow& o : *rows) {
        const bool gone = std::any_of(back.cbegin(), back.cend(),
                                      [&](const DoorOfCard& d) { return d.card == o.card && d.doorNo == o.doorNo; });
        if (!gone) out << Owed{o.card, o.doorNo, o.door.isEmpty() ? o.doorNo : o.door};
    }
    if (regained) *regained = std::move(back);
    return out;
}

int owedCount(const QSqlDatabase& db) {
    if (!kva::db::tableExists(db, QStringLiteral("DelCode_Temp"))) return 0;
    return kva::db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM DelCode_Temp")).toInt();
}

QString stillOpensText(const QList<Owed>& owed, int lines) {
    QMap<QString, QStringList> byCard;
    for (const Owed& o : owed) {
        QStringList& doors = byCard[o.card];
        if (!doors.contains(o.door)) doors << o.door;
    }
    QStringList out;
    for (auto it = byCard.cbegin(); it != byCard.cend(); ++it) {
        if (out.size() == lines) {
            out << cardRightsWord(kWordMoreCards).arg(byCard.size() - lines);
            break;
        }
        out << cardRightsWord(kWordStillOpens).arg(it.key(), it.value().join(QStringLiteral(", ")));
    }
    return out.join(QLatin1Char('\n'));
}

QString lostText(const QList<DoorOfCard>& lost, const std::function<QString(const QString&)>& doorName, int lines) {
    // card -> reason -> its doors, in the order met.
    QMap<QString, QList<QPair<Bar, QStringList>>> byCard;
    for (const DoorOfCard& d : lost) {
        auto& reasons = byCard[d.card];
        auto it = std::find_if(reasons.begin(), reasons.end(), [&](const auto& r) { return r.first == d.why; });
        if (it == reasons.end()) {
            reasons.append({d.why, {}});
            it = reasons.end() - 1;
        }
        const QString name = doorName ? doorName(d.doorNo) : d.doorNo;
        if (!it->second.contains(name)) it->second << name;
    }
    QStringList out;
    int cards = 0;
    for (auto it = byCard.cbegin(); it != byCard.cend(); ++it, ++cards) {
        if (out.size() >= lines) {
            out << cardRightsWord(kWordMoreCards).arg(byCard.size() - cards);
            break;
        }
        for (const auto& [why, doors] : it.value())
            out << cardRightsWord(kWordLostAt).arg(it.key(), doors.join(QStringLiteral(", ")), barText(why));
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace gm::cardrights
