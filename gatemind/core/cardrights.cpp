#include "gatemind/core/cardrights.h"

#include "gatemind/core/conversions.h"
#include "gatemind/core/words.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/errorlog.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <atomic>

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
    {kWordPassedDates, "%1 張卡的日期已不允許通行：主控台會自動從每個回應的控制器刪除（%2）。",
     "%1 张卡的日期已不允许通行：主控台会自动从每个响应的控制器删除（%2）。",
     "%1 cards may no longer pass for their dates: the console deletes them from each controller as it answers (%2)."},
    {kWordLostAt, "卡號 %1：%2（%3）", "卡号 %1：%2（%3）", "card %1: %2 (%3)"},
    {kWordLeftSite, "此卡號已不屬於任何人：人員已刪除或卡號已變更", "此卡号已不属于任何人：人员已删除或卡号已变更",
     "the card is no one's any more: its person was deleted or its card number changed"},
    {kWordNoRight, "在此沒有通行權限", "在此没有通行权限", "no right to pass there"},
    {kWordNoAddress, "控制器沒有位址", "控制器没有地址", "the controller has no address"},
    {kWordNoFloorGroup, "電梯沒有樓層群組", "电梯没有楼层群组", "no floor group at the elevator"},
    {kWordDatePassed, "停用日期已過", "停用日期已过", "its disable date has passed"},
    {kWordTwoGroups, "卡號 %1 屬於多個群組（%2）：只有群組 %3 有效", "卡号 %1 属于多个群组（%2）：只有群组 %3 有效",
     "card %1 is in more than one group (%2): only group %3 counts"},
    {kWordPassedDateOne, "1 張卡的日期已不允許通行：主控台會自動從每個回應的控制器刪除（%1）。",
     "1 张卡的日期已不允许通行：主控台会自动从每个响应的控制器删除（%1）。",
     "1 card may no longer pass for its dates: the console deletes it from each controller as it answers (%1)."},
    {kWordMoreCardOne, "... 另有 1 張卡", "... 另有 1 张卡", "... and 1 more card"},
    {kWordSentRefused, "資料庫不允許這些卡號在該處通行，已傳送使控制器拒絕它們：%1",
     "数据库不允许这些卡号在该处通行，已发送使控制器拒绝它们：%1",
     "Sent so that the controllers refuse the cards the database bars there: %1"},
    {kWordNotSentCount, "未傳送：%1", "未传送：%1", "Not sent: %1"},
    {kWordDoorModel, "型號已變更", "型号已变更", "its model changed"},
    {kWordDoorWidth, "卡號長度已變更", "卡号长度已变更", "its card width changed"},
    {kWordDoorAddress, "位址已變更", "地址已变更", "its address changed"},
    {kWordDoorNowLift, "已改為電梯", "已改为电梯", "it became an elevator"},
    {kWordDoorNowAccess, "已改為門禁", "已改为门禁", "it became an access door"},
    {kWordDoorCheckOn, "已開啟有效期限檢查：人員須連同停用日期重新上傳",
     "已开启有效期限检查：人员须连同停用日期重新上传",
     "its expiry check was turned on: the persons must go to it again with their disable dates"},
    {kWordDoorCheckOff, "已關閉有效期限檢查", "已关闭有效期限检查", "its expiry check was turned off"},
    {kWordNotYetValid, "尚未到啟用日期：當天會自動上傳到控制器", "尚未到启用日期：当天会自动上传到控制器",
     "its enable date has not come: on that day it goes to the controllers by itself"},
    {kWordDateUnreadable, "日期無法辨識", "日期无法辨识", "a date of it names no day"},
    {kWordDateNamesNoDay, "卡號 %1：%2「%3」不是可辨識的日期；此卡在所有門都被拒絕",
     "卡号 %1：%2“%3”不是可辨识的日期；此卡在所有门都被拒绝",
     "card %1: its %2 \"%3\" names no day; the card is barred at every door"},
    {kWordEnableDate, "啟用日期", "启用日期", "enable date"},
    {kWordDisableDate, "停用日期", "停用日期", "disable date"},
    {kWordDueSent, "待上傳的卡號已上傳到控制器（%1）", "待上传的卡号已上传到控制器（%1）",
     "Card uploads that were due went to their controllers (%1)"},
    {kWordDueLeft, "尚有 %1 筆卡號上傳未被控制器接收：控制器再次回應、主控台下次啟動或換日時再傳",
     "尚有 %1 笔卡号上传未被控制器接收：控制器再次响应、主控台下次启动或换日时再传",
     "Card uploads not yet taken by the controllers (%1): sent again when their controllers answer, at the "
     "console's next start or change of day"},
    {kWordDueWaiting, "尚有 %1 筆卡號上傳未被控制器接收：控制器上的這些卡號仍是舊的權限，或還沒有這些卡號。",
     "尚有 %1 笔卡号上传未被控制器接收：控制器上的这些卡号仍是旧的权限，或还没有这些卡号。",
     "%1 card uploads have not been taken by their controllers, which hold those cards on older terms or not at "
     "all."},
    {kWordDueOffer, "是否現在傳送？", "是否现在发送？", "Send them now?"},
    {kWordDueNow, "%1 筆卡號上傳等待控制器接收（%2）", "%1 笔卡号上传等待控制器接收（%2）",
     "%1 card uploads wait for their controllers (%2)"},
    {kWordDueNotTried, "控制器沒有回應：其餘 %1 筆待上傳的卡號未傳送", "控制器没有响应：其余 %1 笔待上传的卡号未发送",
     "the controller did not answer: %1 further card uploads due there were not sent"},
    {kWordOwedWaiting, "%1 筆卡號刪除等待控制器回應（%2）", "%1 笔卡号删除等待控制器响应（%2）",
     "%1 card deletions wait for their controllers to answer (%2)"},
    {kWordOwedWaitingOne, "1 筆卡號刪除等待控制器回應（%1）", "1 笔卡号删除等待控制器响应（%1）",
     "1 card deletion waits for its controller to answer (%1)"},
    {kWordOwedUntried, "%1 筆卡號刪除尚未傳送到控制器（%2）", "%1 笔卡号删除尚未发送到控制器（%2）",
     "%1 card deletions not yet sent to the controllers (%2)"},
    {kWordOwedUntriedOne, "1 筆卡號刪除尚未傳送到控制器（%1）", "1 笔卡号删除尚未发送到控制器（%1）",
     "1 card deletion not yet sent to the controllers (%1)"},
    {kWordDeletionsNotTried, "控制器沒有回應：其餘 %1 筆待刪除的卡號未傳送", "控制器没有响应：其余 %1 笔待删除的卡号未发送",
     "the controller did not answer: %1 further card deletions due there were not sent"},
    {kWordLookWaits, "每日卡片日期檢查等待中（%1）：每秒重試，直到完成為止",
     "每日卡片日期检查等待中（%1）：每秒重试，直到完成为止",
     "The day's look at card dates waits (%1): it is tried again every second until it is done"},
    {kWordClockPassHeld,
     "電腦時鐘顯示 %1，但本場所的日期是 %2：不以此時鐘設定控制器時鐘",
     "电脑时钟显示 %1，但本场所的日期是 %2：不以此时钟设定控制器时钟",
     "The computer's clock reads %1, but the site's day is %2: no controller's clock is set from it"},
};

QString (&text)(const QVariant&) = Module1::StoredText;

constexpr int kChunk = 400;  // values bound in one statement

// The columns of a rights row that are no part of what the controller holds.
bool keyColumn(const QString& name) {
    return name.compare(QLatin1String("TGNo"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("DoorNo"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("IPphone"), Qt::CaseInsensitive) == 0;
}

// Group numbers and door numbers compare as the database compares text:
// without regard to letter case.
QString key(const QString& s) { return s.toCaseFolded(); }

// Two key columns joined by a separator no key holds: a row's key, to the
// letter (a stand-in table leaves rows out by it, a flat list of values
// however many rows it names).
const QChar kKeySeparator = QChar(0x1f);
QString rowKey(const QString& first, const QString& second) { return first + kKeySeparator + second; }

// What decides how a door's controller holds its persons: its model, card
// width, address, kind (access or elevator) and whether it checks the
// disable date.
struct DoorFacts {
    bool found = false;
    QString readerType, digits, address;
    bool elevator = false;
    bool checksDate = false;
    QString terms;  // all of the above as one text
};

DoorFacts doorFacts(const QSqlRecord& r) {
    DoorFacts d;
    d.found = true;
    d.readerType = text(r.value(QStringLiteral("ReaderType"))).trimmed();
    d.digits = text(r.value(QStringLiteral("CardDigits"))).trimmed();
    d.address = text(r.value(QStringLiteral("Address"))).trimmed();
    d.elevator = Module1::StoredFlag(r.value(QStringLiteral("IsElevator")));
    d.checksDate = doorChecksEndDate(d.readerType.toInt(), d.digits.toInt(), text(r.value(QStringLiteral("Ruzividu"))),
                                     d.elevator);
    d.terms = QStringLiteral("door=%1/%2/%3/%4/%5")
                  .arg(d.readerType, d.digits, d.address, d.elevator ? QStringLiteral("E") : QStringLiteral("A"),
                       d.checksDate ? QStringLiteral("C") : QStringLiteral("-"));
    return d;
}

const char kDoorColumns[] = "SELECT DoorNo, ReaderType, CardDigits, Address, IsElevator, Ruzividu FROM Door";

// The rule itself, on plain values: whether a card may pass a door. A card
// may pass where its group's rights row there says Legal, at a door that
// has an address, but not at an elevator door where the group has no floor
// group, nor while its own dates bar it (`dates`: dateBar). No frame
// reaches a controller without an address; no person upload carries a card
// to an elevator without a floor group; and what a door checks of the date
// is what its controller was last sent, which the console cannot know, so a
// date that bars the card bars it everywhere.
// An elevator refuses a card whose group's row there names no floor group.
bool liftRefuses(const DoorFacts& door, bool floorGroup) { return door.elevator && !floorGroup; }
Bar rule(bool onSite, bool legal, const DoorFacts& door, bool floorGroup, Bar dates) {
    if (!onSite) return Bar::LeftSite;
    if (!legal || !door.found) return Bar::NoRight;
    if (door.address.isEmpty()) return Bar::NoAddress;
    if (dates != Bar::None) return dates;
    if (liftRefuses(door, floorGroup)) return Bar::NoFloorGroup;
    return Bar::None;
}

// A group's rights row at one door: what the rule reads of it, and what the
// controller is sent from it.
struct RightRow {
    QString doorNo;
    bool legal = false;
    bool floorGroup = false;  // EID names a floor group
    QString terms;            // every column but the keys, as text
};

RightRow rightRow(const QSqlRecord& r) {
    RightRow row;
    row.doorNo = text(r.value(QStringLiteral("DoorNo")));
    row.legal = Module1::StoredFlag(r.value(QStringLiteral("Legal")));
    row.floorGroup = !floorGroupOf(r).isEmpty();
    QStringList terms{text(r.value(QStringLiteral("TGNo")))};
    for (int i = 0; i < r.count(); ++i)
        if (!keyColumn(r.fieldName(i))) terms << r.fieldName(i) + QLatin1Char('=') + text(r.value(i));
    row.terms = terms.join(QLatin1Char('|'));
    return row;
}

// What the controller of a door is sent for a card there from its group's
// row and the door's own terms; with the card's PIN and, where the door
// checks it, its end date (sentDate), which the card's state holds.
struct Held {
    QString right, door;
    bool checksDate = false;
    bool operator==(const Held& o) const { return right == o.right && door == o.door; }
};
struct CardState {
    bool employee = false;  // the card is an employee's (with its dates and PIN)
    bool grouped = false;   // it has an Encode row
    Module1::CardDate enable, disable;
    QString pin;
    QStringList groups;          // its Encode rows' groups
    QString counting;            // the one that counts (folded)
    // The two maps are the same for every card of a group whose dates bar
    // it alike: shared among them, not copied, and numbered (reach) within
    // the snapshot (-1: none, the card passes nowhere).
    int reach = -1;
    QHash<QString, Held> doors;  // by door number; only where the card may pass
    QHash<QString, Bar> barred;  // where its group may pass but the rule bars the card
    bool onSite() const { return employee || grouped; }
    // The end date its frame carries where the door checks it (the card may
    // pass there, so its disable date is a day or none).
    QDate sentDate(const Held& h) const { return h.checksDate ? disable.day() : QDate(); }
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

// Which doors a snapshot reads: every door (with the list of those that
// have an address, or not), or one door, whose row may be given as it
// stood before a write.
struct Scope {
    bool addressed = true;
    QString onlyDoor;
    const DoorFacts* doorAs = nullptr;
    // The cards' doors, without the list of doors that have an address.
    static Scope cards() { return Scope{false, QString(), nullptr}; }
    // One door (as it stood, when given).
    static Scope door(const QString& doorNo, const DoorFacts* as = nullptr) { return Scope{false, doorNo, as}; }
};

// Stored dates read as Module1::CardDate reads them, each text parsed
// once: the cards of a site share a few dates.
class DateTexts {
public:
    Module1::CardDate of(const QVariant& stored) {
        if (stored.typeId() != QMetaType::QString) return Module1::CardDate::read(stored);
        const QString t = stored.toString();
        auto it = dates_.constFind(t);
        if (it == dates_.constEnd()) it = dates_.insert(t, Module1::CardDate::read(stored));
        return *it;
    }

private:
    QHash<QString, Module1::CardDate> dates_;
};

// Runs `sql` + "(?, ?, ...)" + `tail` over `values` a chunk at a time. The
// statement of a full chunk is prepared once and run again for each (the
// engine's parse of a long list of values costs more than its reads).
bool inChunks(const QSqlDatabase& db, const QString& sql, const QStringList& values, const QVariantList& after,
              const QString& tail, const std::function<void(QSqlQuery&)>& row, QString* error) {
    QSqlQuery full(db);
    bool prepared = false;
    for (int from = 0; from < values.size(); from += kChunk) {
        const QStringList part = values.mid(from, kChunk);
        const QVariantList bound = kva::db::asValues(part) + after;
        QSqlQuery last(db);
        QSqlQuery& q = part.size() == kChunk ? full : last;
        if (&q == &full && prepared) {
            for (int i = 0; i < bound.size(); ++i) q.bindValue(i, bound[i]);
            if (!q.exec()) {
                if (error) *error = q.lastError().text();
                return false;
            }
        } else {
            if (!kva::db::exec(q, sql + QLatin1Char('(') + kva::db::placeholders(part.size()) + QLatin1Char(')') + tail,
                               bound, error))
                return false;
            prepared = prepared || &q == &full;
        }
        while (q.next()) row(q);
    }
    return true;
}

// Runs `select` (a SELECT of `table` whose first column is ID, without a
// WHERE) for the rows of `cards`: a chunk of them at a time, or, when they
// are half the table or more, over the whole table in one read, the rows of
// other cards left to `row` to pass over (one walk of the table costs less
// than looking each card up once it holds no more than about twice the
// cards asked).
bool ofCards(const QSqlDatabase& db, const QString& select, const QString& table, const QStringList& cards,
             const std::function<void(QSqlQuery&)>& row, QString* error) {
    if (cards.size() >= kChunk * 4) {
        QString err;
        const QVariant rows = kva::db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM ") + kva::db::quoteIdent(table),
                                              {}, QVariant(), &err);
        if (!rows.isValid()) {
            if (error) *error = err;
            return false;
        }
        if (rows.toLongLong() <= 2 * qint64(cards.size())) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!kva::db::exec(q, select, {}, error)) return false;
            while (q.next()) row(q);
            return true;
        }
    }
    return inChunks(db, select + QStringLiteral(" WHERE ID IN "), cards, {}, {}, row, error);
}

// The doors where `cards` may pass on `today` (an invalid day: whatever
// their disable dates say). Reads a card's own rows and its group's rights
// rows: the work grows with the cards and their doors, never with the rest
// of the site.
std::optional<Snapshot> snapshot(const QSqlDatabase& db, const QStringList& cards, const QDate& today,
                                 QString* error, const Scope& scope = {}) {
    Snapshot out;
    // No card, nothing to read (the day's look on a site with no dates).
    if (cards.isEmpty()) return out;
    // A card's rows are found as the database compares card numbers:
    // without regard to letter case, whichever spelling was asked. A number
    // without letters has one spelling (most have none): it is found as it
    // stands.
    auto lettered = [](const QString& card) {
        return std::any_of(card.cbegin(), card.cend(), [](QChar c) { return c.isLetter(); });
    };
    QHash<QString, QStringList> spellings;  // of the numbers with letters asked, by the number folded
    QStringList unique;  // each card asked, once
    out.cards.reserve(cards.size());
    for (const QString& card : cards) {
        if (card.isEmpty() || out.cards.contains(card)) continue;
        out.cards.insert(card, CardState());
        unique << card;
        if (lettered(card)) spellings[key(card)] << card;
    }
    auto each = [&](const QVariant& id, auto&& fill) {
        const QString card = text(id);
        if (!lettered(card)) {
            const auto it = out.cards.find(card);
            if (it != out.cards.end()) fill(*it);
            return;
        }
        const auto it = spellings.constFind(key(card));
        if (it == spellings.constEnd()) return;
        for (const QString& asked : *it) fill(out.cards[asked]);
    };
    // The doors, by number.
    QHash<QString, DoorFacts> doors;
    {
        QSqlQuery d(db);
        const bool one = !scope.onlyDoor.isEmpty();
        if (!kva::db::exec(d, QLatin1String(kDoorColumns) + (one ? QStringLiteral(" WHERE DoorNo = ?") : QString()) +
                                  QStringLiteral(" ORDER BY DoorNo"),
                           one ? QVariantList{scope.onlyDoor} : QVariantList{}, error))
            return std::nullopt;
        while (d.next()) {
            const DoorFacts f = doorFacts(d.record());
            const QString doorNo = text(d.value(0));
            doors.insert(key(doorNo), f);
            if (scope.addressed && !f.address.isEmpty()) out.addressed << doorNo;
        }
        if (one && scope.doorAs) doors.insert(key(scope.onlyDoor), *scope.doorAs);
    }
    // The cards' own rows.
    DateTexts dates;
    if (!ofCards(db, QStringLiteral("SELECT ID, EnableDate, DisableDate, \"Password\" FROM Employee"),
                 QStringLiteral("Employee"), unique,
                 [&](QSqlQuery& e) {
                     each(e.value(0), [&](CardState& c) {
                         c.employee = true;
                         c.enable = dates.of(e.value(1));
                         c.disable = dates.of(e.value(2));
                         c.pin = text(e.value(3)).trimmed();
                     });
                 },
                 error) ||
        !ofCards(db, QStringLiteral("SELECT ID, TGNo FROM Encode"), QStringLiteral("Encode"), unique,
                 [&](QSqlQuery& g) {
                     each(g.value(0), [&](CardState& c) {
                         c.grouped = true;
                         c.groups << text(g.value(1));
                     });
                 },
                 error))
        return std::nullopt;
    // The rights rows of the groups that count.
    QStringList groups;
    QSet<QString> seen;
    for (auto it = out.cards.begin(); it != out.cards.end(); ++it) {
        if (!it->grouped) continue;
        it->counting = key(countingGroup(it->groups).group);
        if (!seen.contains(it->counting)) {
            seen.insert(it->counting);
            groups << it->counting;
        }
    }
    QHash<QString, QList<RightRow>> rights;  // by group
    const bool one = !scope.onlyDoor.isEmpty();
    if (!inChunks(db, QStringLiteral("SELECT * FROM TGSetting WHERE TGNo IN "), groups,
                  one ? QVariantList{scope.onlyDoor} : QVariantList{},
                  one ? QStringLiteral(" AND DoorNo = ?") : QString(),
                  [&](QSqlQuery& t) {
                      const QSqlRecord r = t.record();
                      rights[key(text(r.value(QStringLiteral("TGNo"))))] << rightRow(r);
                  },
                  error))
        return std::nullopt;
    // What a card may pass depends on its group and on what its dates say:
    // worked out once for each, and shared by the cards.
    struct Reach {
        int id = 0;
        QHash<QString, Held> doors;
        QHash<QString, Bar> barred;
    };
    QHash<QString, QHash<int, Reach>> reach;  // by group, then by what the dates say
    int reaches = 0;
    static const DoorFacts none;
    for (auto it = out.cards.begin(); it != out.cards.end(); ++it) {
        CardState& card = it.value();
        if (!card.grouped) continue;
        const QString& group = card.counting;
        const auto rows = rights.constFind(group);
        if (rows == rights.constEnd()) continue;
        const Bar dates = dateBar(card.enable, card.disable, today);
        QHash<int, Reach>& ofGroup = reach[group];
        auto known = ofGroup.constFind(int(dates));
        if (known == ofGroup.constEnd()) {
            Reach r;
            r.id = reaches++;
            for (const RightRow& row : *rows) {
                if (!row.legal) continue;
                const auto d = doors.constFind(key(row.doorNo));
                const DoorFacts& door = d == doors.constEnd() ? none : *d;
                if (!door.found) continue;
                const Bar bar = rule(true, true, door, row.floorGroup, dates);
                if (bar != Bar::None) {
                    if (!r.barred.contains(row.doorNo)) r.barred.insert(row.doorNo, bar);
                    continue;
                }
                r.doors.insert(row.doorNo, Held{row.terms, door.terms, door.checksDate});
            }
            known = ofGroup.insert(int(dates), r);
        }
        card.reach = known->id;
        card.doors = known->doors;
        card.barred = known->barred;
    }
    if (error) error->clear();
    return out;
}

// The doors of a card before and after, in order, and whether the
// controller there is sent the same from its group's row and the door's own
// terms: the same for every card that shares both reaches.
struct DoorStep {
    QString door;
    const Held* was = nullptr;  // where the card could pass before
    const Held* now = nullptr;  // where it may now
    bool same = false;          // both, and held alike
};
QList<DoorStep> doorSteps(const CardState& was, const CardState& now) {
    QStringList doors = was.doors.keys();
    for (auto it = now.doors.cbegin(); it != now.doors.cend(); ++it)
        if (!was.doors.contains(it.key())) doors << it.key();
    doors.sort();
    QList<DoorStep> out;
    for (const QString& door : doors) {
        DoorStep step{door};
        const auto h = was.doors.constFind(door), n = now.doors.constFind(door);
        if (h != was.doors.constEnd()) step.was = &*h;
        if (n != now.doors.constEnd()) step.now = &*n;
        step.same = step.was && step.now && *step.was == *step.now;
        out << step;
    }
    return out;
}

Change compare(const Snapshot& before, const Snapshot& after) {
    Change c;
    QStringList cards = after.cards.keys();
    for (auto it = before.cards.cbegin(); it != before.cards.cend(); ++it)
        if (!after.cards.contains(it.key())) cards << it.key();
    cards.sort();
    static const CardState none;
    QHash<QPair<int, int>, QList<DoorStep>> steps;  // by the reaches before and after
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
        const QPair<int, int> reaches{was.reach, now.reach};
        auto known = steps.constFind(reaches);
        if (known == steps.constEnd()) known = steps.insert(reaches, doorSteps(was, now));
        for (const DoorStep& step : *known) {
            if (!step.now) {
                c.lost << DoorOfCard{card, step.door, now.barAt(step.door)};
            } else if (!step.same || was.pin != now.pin || was.sentDate(*step.was) != now.sentDate(*step.now)) {
                c.changed << DoorOfCard{card, step.door};
            }
        }
    }
    return c;
}

// The disable dates a change set that doors where the card may pass do not
// check. A date from the year 2100 on is no end: the frames themselves send
// it as the "no end" form. A card number the write gave (renamed: new to
// old) keeps the date its old number had.
QList<DateNotChecked> datesNotChecked(const Snapshot& before, const Snapshot& after, const QDate& today,
                                      const QHash<QString, QString>& renamed) {
    QList<DateNotChecked> out;
    for (auto it = after.cards.cbegin(); it != after.cards.cend(); ++it) {
        const QString& card = it.key();
        const CardState& now = *it;
        if (!now.disable.isDay()) continue;
        const QDate date = now.disable.day();
        if (date < today || date.year() >= 2100) continue;
        auto was = before.cards.constFind(card);
        if ((was == before.cards.constEnd() || !was->employee) && renamed.contains(card))
            was = before.cards.constFind(renamed.value(card));
        if (was != before.cards.constEnd() && was->employee && was->disable.isDay() && was->disable.day() == date)
            continue;
        DateNotChecked d{card, date, {}};
        for (auto door = now.doors.cbegin(); door != now.doors.cend(); ++door)
            if (!door->checksDate) d.doorNos << door.key();
        d.doorNos.sort();
        if (!d.doorNos.isEmpty()) out << d;
    }
    std::sort(out.begin(), out.end(), [](const DateNotChecked& a, const DateNotChecked& b) { return a.card < b.card; });
    return out;
}

// The two lists of cards at doors the console keeps: the deletions the
// controllers owe (the retry list, DelCode_Temp) and the uploads due since a
// card's enable day came (UploadDue). One row a card and door at the most.
// Each has a column that tells rows apart (`flag`: the deletions this
// console listed, ByItself = 1, which earlier releases read to tell those
// they send by themselves; the uploads a change of rights listed, offered
// to the operator at once, HeldOlder = 1); the console sends every row of
// both by itself, whatever its flag. The due list also counts how often a
// row was marked again (Marked).
struct PairList {
    const char* table;
    const char* flag;
    bool marked;
};
constexpr PairList kOwedList{"DelCode_Temp", "ByItself", false}, kDueList{"UploadDue", "HeldOlder", true};
// Beside them, what each door's controller confirmed it refuses: a card
// whose deletion it confirmed, or that it took a person frame of that
// makes it refuse the card, until it takes the card's upload with a right
// (DelCode_Done; no flag). The day's look reads it: a door that refuses a
// card its dates bar owes nothing, one that refuses a card the database
// lets pass owes its upload.
constexpr PairList kDoneList{"DelCode_Done", nullptr, false};

// The list, with the index every look-up and deletion of a row by card and
// door goes through (a site from before it gains it here).
bool ensureList(const QSqlDatabase& db, PairList list, QString* error) {
    const QString table = QLatin1String(list.table);
    return kva::db::exec(db,
                         QStringLiteral("CREATE TABLE IF NOT EXISTS ") + kva::db::quoteIdent(table) +
                             QStringLiteral(" (\"ID\" VARCHAR(50), \"DoorNo\" VARCHAR(10))"),
                         {}, error) &&
           kva::db::exec(db,
                         QStringLiteral("CREATE INDEX IF NOT EXISTS ") + kva::db::quoteIdent(table + "_ID_DoorNo") +
                             QStringLiteral(" ON ") + kva::db::quoteIdent(table) + QStringLiteral(" (\"ID\", \"DoorNo\")"),
                         {}, error);
}
bool ensureOwedList(const QSqlDatabase& db, QString* error) { return ensureList(db, kOwedList, error); }
// With the columns that say who sends a row and whether it was tried (a
// list from before them gains them here): only where they are written, so
// the per-card reads of a send pay nothing for them.
bool ensureOwedColumns(const QSqlDatabase& db, QString* error) {
    if (!ensureOwedList(db, error)) return false;
    const QStringList there = kva::db::columnNames(db, QStringLiteral("DelCode_Temp"));
    for (const char* column : {"ByItself", "Tried"})
        if (!there.contains(QLatin1String(column), Qt::CaseInsensitive) &&
            !kva::db::exec(db,
                           QStringLiteral("ALTER TABLE \"DelCode_Temp\" ADD ") + kva::db::quoteIdent(QLatin1String(column)) +
                               QStringLiteral(" INTEGER"),
                           {}, error))
            return false;
    return true;
}

// The list's statements on one card and door run often (for each card of a
// job): each is prepared once per connection.
QString onPair(const char* head, PairList list, const char* tail) {
    return QLatin1String(head) + kva::db::quoteIdent(QLatin1String(list.table)) + QLatin1String(tail);
}

bool dropRow(const QSqlDatabase& db, PairList list, const QString& card, const QString& doorNo, QString* error) {
    return kva::db::execCached(db, onPair("DELETE FROM ", list, " WHERE ID = ? AND DoorNo = ?"), {card, doorNo}, error);
}
bool dropOwedRow(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error) {
    return dropRow(db, kOwedList, card, doorNo, error);
}

// Whether the list holds the card at the door (nullopt: it cannot be read).
std::optional<bool> listed(const QSqlDatabase& db, PairList list, const QString& card, const QString& doorNo,
                           QString* error) {
    QVariantList row;
    bool found = false;
    if (!kva::db::selectValuesCached(db, onPair("SELECT COUNT(*) FROM ", list, " WHERE ID = ? AND DoorNo = ?"),
                                     {card, doorNo}, 1, &row, &found, error))
        return std::nullopt;
    return found && row.value(0).toInt() > 0;
}
std::optional<bool> isOwed(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error) {
    return listed(db, kOwedList, card, doorNo, error);
}

// The door's controller refuses the card, as it confirmed (kDoneList).
bool noteRefusal(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error) {
    if (!kva::db::tableExists(db, QLatin1String(kDoneList.table)) && !ensureList(db, kDoneList, error)) return false;
    const std::optional<bool> there = listed(db, kDoneList, card, doorNo, error);
    if (!there) return false;
    return *there ||
           kva::db::execCached(db, onPair("INSERT INTO ", kDoneList, " (ID, DoorNo) VALUES (?, ?)"), {card, doorNo},
                               error);
}
// It took the card's upload with a right: it refuses the card no more.
// Most uploads find nothing to drop: no lock is taken for them.
bool dropRefusal(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error) {
    if (!kva::db::tableExists(db, QLatin1String(kDoneList.table))) return true;
    const std::optional<bool> there = listed(db, kDoneList, card, doorNo, error);
    if (!there) return false;
    return !*there || dropRow(db, kDoneList, card, doorNo, error);
}

// What the list holds of `cards`, read at once: each row's card and door
// (rowKey, as stored) with its flag where `flagged` (else 0).
std::optional<QHash<QString, int>> listedOf(const QSqlDatabase& db, PairList list, const QStringList& cards,
                                            bool flagged, QString* error) {
    QHash<QString, int> out;
    if (!ofCards(db,
                 QStringLiteral("SELECT ID, DoorNo") +
                     (flagged ? QStringLiteral(", ") + kva::db::quoteIdent(QLatin1String(list.flag)) : QString()) +
                     QStringLiteral(" FROM ") + kva::db::quoteIdent(QLatin1String(list.table)),
                 QLatin1String(list.table), cards,
                 [&](QSqlQuery& q) {
                     out.insert(rowKey(text(q.value(0)), text(q.value(1))), flagged ? q.value(2).toInt() : 0);
                 },
                 error))
        return std::nullopt;
    return out;
}

// Rows into the list, a hundred a statement (the statement of a full
// hundred prepared once): each the card, the door and, when `flag` holds
// one, its flag and, in the due list, a mark of its own: a random one of
// zero or more, not 0, so that a send that read a row of the pair before
// another console settled it does not take this one for it.
bool insertRows(const QSqlDatabase& db, PairList list, const QList<DoorOfCard>& rows, std::optional<int> flag,
                QString* error) {
    constexpr int kRowsAStatement = 100;
    const bool marked = flag && list.marked;
    const QString head = onPair("INSERT INTO ", list, " (ID, DoorNo") +
                         (flag ? QStringLiteral(", ") + kva::db::quoteIdent(QLatin1String(list.flag)) : QString()) +
                         (marked ? QStringLiteral(", Marked") : QString()) + QStringLiteral(") VALUES ");
    const QString one = marked ? QStringLiteral("(?, ?, ?, random() & 4611686018427387903)")
                        : flag ? QStringLiteral("(?, ?, ?)")
                               : QStringLiteral("(?, ?)");
    auto statement = [&](qsizetype n) {
        QStringList values;
        for (qsizetype i = 0; i < n; ++i) values << one;
        return head + values.join(QStringLiteral(", "));
    };
    QSqlQuery full(db);
    bool prepared = false;
    for (qsizetype from = 0; from < rows.size(); from += kRowsAStatement) {
        const qsizetype n = qMin<qsizetype>(kRowsAStatement, rows.size() - from);
        QVariantList values;
        for (qsizetype i = from; i < from + n; ++i) {
            values << rows[i].card << rows[i].doorNo;
            if (flag) values << *flag;
        }
        if (n < kRowsAStatement) {
            if (!kva::db::exec(db, statement(n), values, error)) return false;
            continue;
        }
        if (!prepared && !full.prepare(statement(n))) {
            if (error) *error = full.lastError().text();
            return false;
        }
        prepared = true;
        for (int i = 0; i < values.size(); ++i) full.bindValue(i, values[i]);
        if (!full.exec()) {
            if (error) *error = full.lastError().text();
            return false;
        }
    }
    return true;
}

// The pairs of `rows` the list does not hold yet, added; `held` (when
// given) says what it held of them before the call (listedOf). How many were
// added, -1 when the list cannot be read or written.
int addRows(const QSqlDatabase& db, PairList list, const QList<DoorOfCard>& rows, std::optional<int> flag,
            QString* error, QHash<QString, int>* held = nullptr) {
    if (rows.isEmpty()) return 0;
    QStringList cards;
    for (const DoorOfCard& d : rows) cards << d.card;
    cards.removeDuplicates();
    std::optional<QHash<QString, int>> there = listedOf(db, list, cards, flag.has_value(), error);
    if (!there) return -1;
    QList<DoorOfCard> fresh;
    QSet<QString> added;
    for (const DoorOfCard& d : rows) {
        const QString k = rowKey(d.card, d.doorNo);
        if (there->contains(k) || added.contains(k)) continue;
        added.insert(k);
        fresh << d;
    }
    if (!insertRows(db, list, fresh, flag, error)) return -1;
    if (held) *held = std::move(*there);
    return int(fresh.size());
}

// The deletion owed, tried (`tried`) or not (whoever sent the deletion and
// whatever the card's dates, a door that may still let it in gets it again
// with no operator).
bool oweRow(const QSqlDatabase& db, const QString& card, const QString& doorNo, bool tried, QString* error) {
    const std::optional<bool> there = listed(db, kOwedList, card, doorNo, error);
    if (!there) return false;
    if (*there)
        return !tried || kva::db::execCached(db, QStringLiteral("UPDATE \"DelCode_Temp\" SET \"Tried\" = 1"
                                                                " WHERE ID = ? AND DoorNo = ?"),
                                             {card, doorNo}, error);
    return kva::db::execCached(db,
                               QStringLiteral("INSERT INTO \"DelCode_Temp\" (ID, DoorNo, \"ByItself\", \"Tried\")"
                                              " VALUES (?, ?, 1, ?)"),
                               {card, doorNo, tried ? 1 : QVariant()}, error);
}

// The due list's column that tells a row of a card held on older terms
// (1: a change set its rights on other terms; offered to the operator at
// once, and sent by the console by itself all the same) from one whose
// enable day came (Null or 0); and the one
// that counts how often a row was marked again while it was due (Null: 0),
// so that a send settles only the row as it read it.
bool ensureDueList(const QSqlDatabase& db, QString* error) {
    return ensureList(db, kDueList, error) &&
           (kva::db::columnExists(db, QStringLiteral("UploadDue"), QStringLiteral("HeldOlder")) ||
            kva::db::exec(db, QStringLiteral("ALTER TABLE \"UploadDue\" ADD \"HeldOlder\" INTEGER"), {}, error)) &&
           (kva::db::columnExists(db, QStringLiteral("UploadDue"), QStringLiteral("Marked")) ||
            kva::db::exec(db, QStringLiteral("ALTER TABLE \"UploadDue\" ADD \"Marked\" INTEGER"), {}, error));
}

// The doors where a card's upload is due (`heldOlder`: where a controller
// holds it on other terms than the database gives it, or not at all; sent
// with the owed deletions), into the due list: how many rows are new (-1:
// the list cannot be written). A row due for its enable day stays one; a
// row of a card whose enable day came goes by itself from now on (unless
// `claim` is false: a row already due then stays whoever's it is). A row
// already due is marked again: a send under way that read it before settles
// it no more (DueSettling), as the controller may have taken older terms.
int keepDue(const QSqlDatabase& db, const QList<DoorOfCard>& gained, QString* error, bool heldOlder = false,
            bool claim = true) {
    if (gained.isEmpty()) return 0;
    if (!ensureDueList(db, error)) return -1;
    QHash<QString, int> held;
    const int added = addRows(db, kDueList, gained, heldOlder ? 1 : 0, error, &held);
    if (added < 0) return added;
    // The rows already due, by door (a row to go by itself from now on
    // apart), each marked again, a hundred a statement.
    QMap<QPair<bool, QString>, QStringList> again;
    for (const DoorOfCard& d : gained) {
        const auto it = held.constFind(rowKey(d.card, d.doorNo));
        if (it == held.constEnd()) continue;
        again[{!heldOlder && claim && *it == 1, d.doorNo}] << d.card;
        held.erase(it);  // once, if the change names the pair twice
    }
    constexpr int kCardsAStatement = 100;
    for (auto it = again.cbegin(); it != again.cend(); ++it) {
        const QString set = it.key().first ? QStringLiteral("\"HeldOlder\" = 0, ") : QString();
        for (qsizetype from = 0; from < it.value().size(); from += kCardsAStatement) {
            const QStringList cards = it.value().mid(from, kCardsAStatement);
            QStringList marks;
            QVariantList values{it.key().second};
            for (const QString& card : cards) {
                marks << QStringLiteral("?");
                values << card;
            }
            const QString sql = QStringLiteral("UPDATE \"UploadDue\" SET ") + set +
                                QStringLiteral("\"Marked\" = COALESCE(\"Marked\", 0) + 1 WHERE DoorNo = ? AND ID IN (") +
                                marks.join(QStringLiteral(", ")) + QStringLiteral(")");
            // The statement of a full hundred is the same each time.
            if (!(cards.size() == kCardsAStatement ? kva::db::execCached(db, sql, values, error)
                                                   : kva::db::exec(db, sql, values, error)))
                return -1;
        }
    }
    return added;
}

QDate today() { return ruleDay(); }

// The key of a card at a door.
QString pairKey(const QString& card, const QString& doorNo) { return card + QChar(0x1F) + key(doorNo); }

} // namespace

QString cardRightsWord(int n) { return wordOrOwn(n, kWords); }

QString moreCardsText(int n) {
    return n == 1 ? cardRightsWord(kWordMoreCardOne) : cardRightsWord(kWordMoreCards).arg(n);
}

QString barText(Bar why) {
    switch (why) {
    case Bar::None: return QString();
    case Bar::LeftSite: return cardRightsWord(kWordLeftSite);
    case Bar::NoRight: return cardRightsWord(kWordNoRight);
    case Bar::NoAddress: return cardRightsWord(kWordNoAddress);
    case Bar::NoFloorGroup: return cardRightsWord(kWordNoFloorGroup);
    case Bar::DatePassed: return cardRightsWord(kWordDatePassed);
    case Bar::NotYetValid: return cardRightsWord(kWordNotYetValid);
    case Bar::DateUnreadable: return cardRightsWord(kWordDateUnreadable);
    }
    return QString();
}

bool datesBar(Bar why) { return why == Bar::DatePassed || why == Bar::NotYetValid || why == Bar::DateUnreadable; }

Bar dateBar(const Module1::CardDate& enable, const Module1::CardDate& disable, const QDate& day) {
    if (!day.isValid()) return Bar::None;
    if (enable.unreadable() || disable.unreadable()) return Bar::DateUnreadable;
    if (enable.isDay() && day < enable.day()) return Bar::NotYetValid;
    if (disable.isDay() && disable.day() < day) return Bar::DatePassed;
    return Bar::None;
}

QString unreadableDatesText(const QString& card, const Module1::CardDate& enable, const Module1::CardDate& disable) {
    QStringList lines;
    if (enable.unreadable())
        lines << cardRightsWord(kWordDateNamesNoDay).arg(card, cardRightsWord(kWordEnableDate), enable.text());
    if (disable.unreadable())
        lines << cardRightsWord(kWordDateNamesNoDay).arg(card, cardRightsWord(kWordDisableDate), disable.text());
    return lines.join(QLatin1Char('\n'));
}

QDate CardAtDoor::sentEndDate() const {
    if (enable.unreadable() || disable.unreadable()) return day.addDays(-1);
    return disable.isDay() ? disable.day() : QDate();
}

QString CardAtDoor::barWhy(const QString& card) const {
    if (bar == Bar::DateUnreadable) return unreadableDatesText(card, enable, disable);
    return barText(bar);
}

CardGroup countingGroup(const QStringList& groups) {
    if (groups.size() == 1) return CardGroup{groups.first(), {}};  // most cards
    // Numbers first, as numbers; any other text after them, as text.
    auto before = [](const QString& a, const QString& b) {
        bool an = false, bn = false;
        const qlonglong x = a.trimmed().toLongLong(&an), y = b.trimmed().toLongLong(&bn);
        if (an != bn) return an;
        if (an && x != y) return x < y;
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    };
    QStringList sorted = groups;
    std::sort(sorted.begin(), sorted.end(), before);
    CardGroup g;
    for (const QString& s : sorted) {
        if (g.group.isNull()) {
            g.group = s;
            continue;
        }
        // A second row of the same group changes nothing.
        if (key(s) == key(g.group) || std::any_of(g.others.cbegin(), g.others.cend(),
                                                  [&](const QString& o) { return key(o) == key(s); }))
            continue;
        g.others << s;
    }
    if (g.group.isNull()) g.group = QString();
    return g;
}

namespace {
// The groups of a card's Encode rows, one a row.
std::optional<QStringList> groupRows(const QSqlDatabase& db, const QString& card, QString* error) {
    QList<QSqlRecord> rows;
    if (!kva::db::selectRowsCached(db, QStringLiteral("SELECT TGNo FROM Encode WHERE ID = ?"), {card}, &rows, error))
        return std::nullopt;
    QStringList groups;
    for (const QSqlRecord& r : rows) groups << text(r.value(0));
    return groups;
}
} // namespace

std::optional<CardGroup> groupOf(const QSqlDatabase& db, const QString& card, QString* error) {
    const std::optional<QStringList> groups = groupRows(db, card, error);
    if (!groups) return std::nullopt;
    return countingGroup(*groups);
}

namespace {
// `select` without the rows whose keys (rowKey of the columns `first` and
// `second`, to the letter) are among `dropped`, as a table named `alias`.
CountingRows rowsWithout(const QString& select, const QString& first, const QString& second, QStringList dropped,
                         const QString& alias) {
    dropped.removeDuplicates();
    dropped.sort();
    CountingRows out;
    out.sql = QLatin1Char('(') + select;
    if (!dropped.isEmpty()) {
        out.sql += QStringLiteral(" WHERE COALESCE(%1, '') || ? || COALESCE(%2, '') NOT IN (").arg(first, second) +
                   kva::db::placeholders(dropped.size()) + QLatin1Char(')');
        out.values << QString(kKeySeparator);
        out.values += kva::db::asValues(dropped);
    }
    out.sql += QStringLiteral(") ") + alias;
    return out;
}

// Encode rows (`sql` selects ID and TGNo) by card as the database compares
// card numbers: without regard to letter case. Each card's rows as stored.
using RowsByCard = QHash<QString, QList<QPair<QString, QString>>>;
std::optional<RowsByCard> rowsByCard(const QSqlDatabase& db, const QString& sql, QString* error) {
    RowsByCard rows;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!kva::db::exec(q, sql, {}, error)) return std::nullopt;
    while (q.next()) {
        const QString card = text(q.value(0));
        rows[key(card)] << qMakePair(card, text(q.value(1)));
    }
    return rows;
}
// The counting group of a card's rows, as groupOf reads them.
CardGroup countingGroupOf(const QList<QPair<QString, QString>>& rows) {
    QStringList groups;
    for (const auto& [card, group] : rows) groups << group;
    return countingGroup(groups);
}
} // namespace

CardGroup Groups::of(const QString& card) const { return byCard_.value(key(card)); }

std::optional<Groups> everyGroup(const QSqlDatabase& db, QString* error) {
    const std::optional<RowsByCard> rows = rowsByCard(db, QStringLiteral("SELECT ID, TGNo FROM Encode"), error);
    if (!rows) return std::nullopt;
    Groups out;
    out.byCard_.reserve(rows->size());
    for (auto it = rows->cbegin(); it != rows->cend(); ++it) out.byCard_.insert(it.key(), countingGroupOf(it.value()));
    return out;
}

std::optional<CountingRows> countingRows(const QSqlDatabase& db, const QString& alias, QString* error) {
    // The rows of the cards with more than one (the engine groups card
    // numbers without regard to letter case, as it compares them).
    const std::optional<RowsByCard> rows =
        rowsByCard(db,
                   QStringLiteral("SELECT ID, TGNo FROM Encode WHERE ID IN"
                                  " (SELECT ID FROM Encode GROUP BY ID HAVING COUNT(*) > 1)"),
                   error);
    if (!rows) return std::nullopt;
    // Every row whose group is not, to the letter, the one that counts is
    // left out.
    QStringList dropped;
    for (auto it = rows->cbegin(); it != rows->cend(); ++it) {
        const QString counting = countingGroupOf(it.value()).group;
        for (const auto& [card, group] : it.value())
            if (group != counting) dropped << rowKey(card, group);
    }
    if (error) error->clear();
    return rowsWithout(QStringLiteral("SELECT DISTINCT ID, TGNo FROM Encode"), QStringLiteral("ID"),
                       QStringLiteral("TGNo"), dropped, alias);
}

QString twoGroupsText(const QString& card, const CardGroup& g) {
    return cardRightsWord(kWordTwoGroups).arg(card, (QStringList{g.group} + g.others).join(QStringLiteral(", ")),
                                             g.group);
}

bool joinFirstGroup(const QSqlDatabase& db, const QString& card, bool* joined, QString* error) {
    if (joined) *joined = false;
    QSqlRecord row;
    bool found = false;
    if (!kva::db::selectFirst(db, QStringLiteral("SELECT TGNo FROM Encode WHERE ID = ?"), {card}, &row, &found, error))
        return false;
    if (found) return true;
    if (!kva::db::exec(db, QStringLiteral("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')"), {card}, error)) return false;
    if (joined) *joined = true;
    return true;
}

std::optional<CardAtDoor> lookAt(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error,
                                 const QDate& day) {
    CardAtDoor a;
    bool found = false;
    // Read for each card a job sends: each statement is prepared once.
    if (!kva::db::selectFirstCached(db, QStringLiteral("SELECT * FROM Door WHERE DoorNo = ?"), {doorNo}, &a.door,
                                    &a.doorFound, error) ||
        !kva::db::selectFirstCached(db, QStringLiteral("SELECT * FROM Employee WHERE ID = ?"), {card}, &a.person,
                                    &a.employee, error))
        return std::nullopt;
    const std::optional<QStringList> groups = groupRows(db, card, error);
    if (!groups) return std::nullopt;
    a.group = countingGroup(*groups);
    const bool grouped = !groups->isEmpty();
    if (grouped) {
        QSqlRecord right;
        if (!kva::db::selectFirstCached(db, QStringLiteral("SELECT * FROM TGSetting WHERE TGNo = ? AND DoorNo = ?"),
                                        {a.group.group, doorNo}, &right, &found, error))
            return std::nullopt;
        if (found) a.right = right;
    }
    const DoorFacts door = a.doorFound ? doorFacts(a.door) : DoorFacts();
    const bool legal = a.right && Module1::StoredFlag(a.right->value(QStringLiteral("Legal")));
    const bool floorGroup = a.right && !floorGroupOf(*a.right).isEmpty();
    if (a.employee) {
        a.enable = Module1::CardDate::read(a.person.value(QStringLiteral("EnableDate")));
        a.disable = Module1::CardDate::read(a.person.value(QStringLiteral("DisableDate")));
    }
    a.day = day.isValid() ? day : today();
    a.bar = rule(a.employee || grouped, legal, door, floorGroup, dateBar(a.enable, a.disable, a.day));
    if (error) error->clear();
    return a;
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

QString floorGroupOf(const QSqlRecord& right) { return text(right.value(QStringLiteral("EID"))).trimmed(); }

std::optional<CountingRows> passableRights(const QSqlDatabase& db, const QString& alias, QString* error) {
    QList<QSqlRecord> doorRows;
    if (!kva::db::selectRows(db, QLatin1String(kDoorColumns), {}, &doorRows, error)) return std::nullopt;
    QHash<QString, DoorFacts> lifts;
    for (const QSqlRecord& r : doorRows) {
        const DoorFacts door = doorFacts(r);
        if (door.elevator) lifts.insert(key(text(r.value(0))), door);
    }
    QStringList dropped;
    if (!lifts.isEmpty()) {
        QList<QSqlRecord> rights;
        if (!kva::db::selectRows(db, QStringLiteral("SELECT TGNo, DoorNo, EID FROM TGSetting"), {}, &rights, error))
            return std::nullopt;
        for (const QSqlRecord& r : rights) {
            const QString group = text(r.value(0)), doorNo = text(r.value(1));
            const auto lift = lifts.constFind(key(doorNo));
            if (lift != lifts.cend() && liftRefuses(*lift, !floorGroupOf(r).isEmpty())) dropped << rowKey(group, doorNo);
        }
    }
    if (error) error->clear();
    return rowsWithout(QStringLiteral("SELECT * FROM TGSetting"), QStringLiteral("TGNo"), QStringLiteral("DoorNo"),
                       dropped, alias);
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

bool stillOwed(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error, bool tried) {
    // It reads whether the row is there before it writes: under the write
    // lock (or the caller's transaction), so that no other connection adds
    // or drops the row in between.
    kva::db::Transaction tx(db);
    if (tx.busy()) {
        if (error) *error = tx.error();
        return false;
    }
    if (!ensureOwedColumns(db, error) || !oweRow(db, card, doorNo, tried, error)) return false;
    return !tx.ok() || tx.commit(error);
}

bool deletionsTried(const QSqlDatabase& db, const QString& doorNo, QString* error) {
    return ensureOwedColumns(db, error) &&
           kva::db::exec(db,
                         QStringLiteral("UPDATE \"DelCode_Temp\" SET \"Tried\" = 1 WHERE DoorNo = ?"),
                         {doorNo}, error);
}

bool deletionConfirmed(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error) {
    // Both or neither: a refusal noted without its row dropped is sent once
    // more; a row dropped without the refusal noted would be owed again by
    // the next look.
    kva::db::Transaction tx(db);
    if (tx.busy()) {
        if (error) *error = tx.error();
        return false;
    }
    if (!noteRefusal(db, card, doorNo, error)) return false;
    if (kva::db::tableExists(db, QStringLiteral("DelCode_Temp")) && !dropOwedRow(db, card, doorNo, error)) return false;
    return !tx.ok() || tx.commit(error);
}

std::optional<bool> refuses(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error) {
    if (!kva::db::tableExists(db, QLatin1String(kDoneList.table))) return false;
    return listed(db, kDoneList, card, doorNo, error);
}

namespace {
// The held day's Julian day in the upper half, and in the lower the last
// clock day it stands for when it is earlier (a clock found ahead); 0: none.
std::atomic<quint64> g_heldDay{0};
quint64 heldValue(const QDate& day, const QDate& through) {
    if (!day.isValid()) return 0;
    return (quint64(day.toJulianDay()) << 32) | (through.isValid() ? quint64(through.toJulianDay()) : 0);
}
} // namespace

QDate ruleDay(const QDate& clockDay) {
    const quint64 held = g_heldDay.load();
    if (held == 0) return clockDay;
    const QDate day = QDate::fromJulianDay(qint64(held >> 32));
    const quint64 through = held & 0xffffffffu;
    if (day > clockDay) return day;
    if (through != 0 && day < clockDay && clockDay <= QDate::fromJulianDay(qint64(through))) return day;
    return clockDay;
}

QDate ruleDay() { return ruleDay(kva::appClock().now().date()); }

void holdRuleDay(const QDate& day) { g_heldDay.store(heldValue(day, QDate())); }

void takeRuleDay(const QDate& day, const QDate& through) { g_heldDay.store(heldValue(day, through)); }

QDate lastLookDay(const QSqlDatabase& db, QString* error) {
    if (error) error->clear();
    if (!kva::db::tableExists(db, QStringLiteral("DisableDateLook"))) return {};
    QList<QSqlRecord> rows;
    if (!kva::db::selectRowsCached(db, QStringLiteral("SELECT LookedOn FROM DisableDateLook"), {}, &rows, error))
        return {};
    QDate last;
    for (const QSqlRecord& r : rows) {
        const Module1::CardDate d = Module1::CardDate::read(r.value(0));
        if (d.isDay() && (!last.isValid() || d.day() > last)) last = d.day();
    }
    return last;
}

std::optional<Bar> barAt(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error,
                         const QDate& day) {
    const std::optional<CardAtDoor> a = lookAt(db, card, doorNo, error, day);
    if (!a) return std::nullopt;
    return a->bar;
}

namespace {
thread_local DueSettling* t_settling = nullptr;
} // namespace

DueSettling::DueSettling(const QSqlDatabase& db) : db_(db), outer_(t_settling) { t_settling = this; }

DueSettling::~DueSettling() {
    QString err;
    if (!flush(&err)) kva::logError("DueSettling / UploadDue", err);
    t_settling = outer_;
}

DueSettling* DueSettling::current() { return t_settling; }

bool DueSettling::flush(QString* error) {
    if (kept_.isEmpty()) return true;
    kva::db::Transaction tx(db_);
    if (!tx.ok(error)) return false;
    const bool marked = kva::db::columnExists(db_, QStringLiteral("UploadDue"), QStringLiteral("Marked"));
    for (const Kept& k : std::as_const(kept_)) {
        // A row marked again since the send read it stays due.
        if (k.mark >= 0 && marked) {
            if (!kva::db::execCached(db_,
                                     QStringLiteral("DELETE FROM \"UploadDue\" WHERE ID = ? AND DoorNo = ? AND "
                                                    "COALESCE(\"Marked\", 0) = ?"),
                                     {k.card, k.doorNo, k.mark}, error))
                return false;
        } else if (!dropRow(db_, kDueList, k.card, k.doorNo, error)) {
            return false;
        }
    }
    if (!tx.commit(error)) return false;
    kept_.clear();
    return true;
}

void DueSettling::expect(const QList<DoorOfCard>& rows, const QHash<QString, qint64>& marks) {
    for (const DoorOfCard& d : rows) {
        const QString k = rowKey(d.card, d.doorNo);
        // A row whose mark was not read goes whatever its mark.
        const auto m = marks.constFind(k);
        expected_.insert(k, m == marks.cend() ? -1 : *m);
    }
}

bool DueSettling::expects(const QString& card, const QString& doorNo) const {
    return expected_.contains(rowKey(card, doorNo));
}

bool DueSettling::keep(const QString& card, const QString& doorNo, QString* error) {
    const qint64 now = kva::appClock().monotonicMs();
    if (kept_.isEmpty()) firstKeptMs_ = now;
    kept_ << Kept{card, doorNo, expected_.value(rowKey(card, doorNo), -1)};
    if (kept_.size() < kDueChunkRows && now - firstKeptMs_ < kDueChunkMs) return true;
    return flush(error);
}

bool uploadTaken(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error, bool refused) {
    // An upload due there is done, whatever it sent: a card the rule bars
    // there now has no upload due. In a long send the row goes with its
    // chunk (DueSettling).
    DueSettling* settling = DueSettling::current();
    if (settling && settling->expects(card, doorNo)) {
        if (!settling->keep(card, doorNo, error)) return false;
    } else if (kva::db::tableExists(db, QStringLiteral("UploadDue"))) {
        const std::optional<bool> due = listed(db, kDueList, card, doorNo, error);
        if (!due) return false;
        // A row the send did not read has no mark to settle it by: it goes
        // at once, before a change can mark it again.
        if (*due && !dropRow(db, kDueList, card, doorNo, error)) return false;
    }
    if (!(refused ? noteRefusal(db, card, doorNo, error) : dropRefusal(db, card, doorNo, error))) return false;
    if (!kva::db::tableExists(db, QStringLiteral("DelCode_Temp"))) return true;
    // Most uploads owe nothing there: no lock is taken for them. A row that
    // comes meanwhile is a change's, which barred the card: it stays.
    const std::optional<bool> listed = isOwed(db, card, doorNo, error);
    if (!listed) return false;
    if (!*listed) return true;
    // Read and written under one lock: a change that bars the card meanwhile
    // keeps its row.
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    if (!tx.ok(error)) return false;
    const std::optional<Bar> bar = barAt(db, card, doorNo, error);
    if (!bar) return false;
    if (*bar == Bar::None && !dropOwedRow(db, card, doorNo, error)) return false;
    return tx.commit(error);
}

bool mayHold(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error) {
    return dropRefusal(db, card, doorNo, error);
}

bool dueVoid(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error) {
    return !kva::db::tableExists(db, QStringLiteral("UploadDue")) || dropRow(db, kDueList, card, doorNo, error);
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
// The lost doors into the retry list, inside the transaction of the change:
// at most one row each. The rows it adds go by themselves: a door that may
// still let the card pass is owed its deletion whatever an operator answered
// to sending it now ("No" leaves it to the console, never to nobody).
bool keepOwed(const QSqlDatabase& db, const QList<DoorOfCard>& lost, QString* error) {
    if (lost.isEmpty()) return true;
    return ensureOwedColumns(db, error) && addRows(db, kOwedList, lost, 1, error) >= 0;
}

// The rows of `cards` another wrote (an earlier release, another program)
// marked as this console's: the day's look tells the operator once of each
// card past its last day whose deletion it so finds owed.
bool claimRows(const QSqlDatabase& db, const QStringList& cards, QString* error) {
    if (cards.isEmpty() || !kva::db::tableExists(db, QStringLiteral("DelCode_Temp"))) return true;
    return ensureOwedColumns(db, error) &&
           inChunks(db, QStringLiteral("UPDATE \"DelCode_Temp\" SET \"ByItself\" = 1 WHERE COALESCE(\"ByItself\", 0) <> 1"
                                       " AND ID IN "),
                    cards, {}, {}, [](QSqlQuery&) {}, error);
}
struct OwedRow {
    QString card, doorNo, door;
};
// The owed rows (of `cards`, at `doorNo`, when given), by card and door.
std::optional<QList<OwedRow>> owedRows(const QSqlDatabase& db, const QStringList& cards, const QString& doorNo,
                                       QString* error) {
    QList<OwedRow> out;
    if (!kva::db::tableExists(db, QStringLiteral("DelCode_Temp"))) return out;
    // Many cards of a short list (most often an empty one): the whole list
    // read once, the rows of other cards passed over.
    QSet<QString> asked;
    if (cards.size() >= kChunk * 4) {
        QString err;
        const QVariant rows = kva::db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM DelCode_Temp"), {}, QVariant(), &err);
        if (!rows.isValid()) {
            if (error) *error = err;
            return std::nullopt;
        }
        if (rows.toLongLong() == 0) return out;
        if (rows.toLongLong() <= qint64(cards.size())) asked = QSet<QString>(cards.cbegin(), cards.cend());
    }
    QStringList unique;
    if (asked.isEmpty()) {
        unique = cards;
        unique.removeDuplicates();
        unique.sort();
    }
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
        while (q.next()) {
            const QString card = text(q.value(0));
            if (asked.isEmpty() || asked.contains(card)) out << OwedRow{card, text(q.value(1)), text(q.value(2)).trimmed()};
        }
        if (part.isEmpty()) break;
    }
    return out;
}

// A door where an owed card may pass again keeps the card: its deletion is
// no longer owed there, and what the controller holds may differ from the
// database (it counts as changed). One deletion a row dropped.
bool dropRegained(const QSqlDatabase& db, const Snapshot& now, const QList<OwedRow>& rows, QList<DoorOfCard>& regained,
                  QString* error) {
    if (rows.isEmpty()) return true;
    QSet<QString> listed;
    for (const DoorOfCard& d : regained) listed.insert(pairKey(d.card, d.doorNo));
    for (const OwedRow& o : rows) {
        const auto it = now.cards.constFind(o.card);
        if (it == now.cards.constEnd() || it->barAt(o.doorNo) != Bar::None) continue;
        if (!dropOwedRow(db, o.card, o.doorNo, error)) return false;
        const QString k = pairKey(o.card, o.doorNo);
        if (listed.contains(k)) continue;
        listed.insert(k);
        regained << DoorOfCard{o.card, o.doorNo};
    }
    return true;
}

// The doors a card its dates bar before a change would pass but for them
// and no longer would after it (its group, or the group's right there,
// changed): the controller there may still hold the card, as nobody sent
// its deletion yet, and the day's look owes deletions only where the card's
// group may pass now. A door that confirmed it refuses the card owes none;
// a card that left the site is every door's already (compare). And the
// doors such a card would pass after the change but for its dates and not
// before (its group gained the right there): a door that confirmed nothing
// of the card (added again after its row was deleted, with what its
// controller confirmed) may hold it, or refuse it while the database lets
// it pass again later; owing the deletion there now makes it confirm one or
// the other.
std::optional<QList<DoorOfCard>> heldPastItsDates(const QSqlDatabase& db, const Snapshot& was, const Snapshot& now,
                                                  QString* error) {
    QList<DoorOfCard> out;
    QStringList cards;
    for (auto it = was.cards.cbegin(); it != was.cards.cend(); ++it) {
        const auto n = now.cards.constFind(it.key());
        if (n == now.cards.constEnd() || !n->onSite()) continue;
        for (auto b = it->barred.cbegin(); b != it->barred.cend(); ++b) {
            if (!datesBar(b.value()) || n->doors.contains(b.key()) || datesBar(n->barred.value(b.key(), Bar::None)))
                continue;
            out << DoorOfCard{it.key(), b.key(), n->barAt(b.key())};
            cards << it.key();
        }
    }
    for (auto n = now.cards.cbegin(); n != now.cards.cend(); ++n) {
        if (!n->onSite()) continue;
        const auto w = was.cards.constFind(n.key());
        for (auto b = n->barred.cbegin(); b != n->barred.cend(); ++b) {
            if (!datesBar(b.value())) continue;
            if (w != was.cards.constEnd() && (w->doors.contains(b.key()) || w->barred.contains(b.key()))) continue;
            out << DoorOfCard{n.key(), b.key(), b.value()};
            cards << n.key();
        }
    }
    if (out.isEmpty() || !kva::db::tableExists(db, QLatin1String(kDoneList.table))) return out;
    cards.removeDuplicates();
    const std::optional<QHash<QString, int>> refusing = listedOf(db, kDoneList, cards, false, error);
    if (!refusing) return std::nullopt;
    out.removeIf([&](const DoorOfCard& d) { return refusing->contains(rowKey(d.card, d.doorNo)); });
    return out;
}

} // namespace

bool trackChange(const QSqlDatabase& db, const QStringList& before, const QStringList& after,
                 const std::function<bool()>& write, Change* change, QString* error,
                 const QHash<QString, QString>& renamed) {
    const QDate day = today();
    const std::optional<Snapshot> was = snapshot(db, before, day, error);
    if (!was) return false;
    if (!write()) return false;
    const std::optional<Snapshot> now = snapshot(db, after, day, error, Scope::cards());
    if (!now) return false;
    Change c = compare(*was, *now);
    if (!keepOwed(db, c.lost, error)) return false;
    // Where a card its dates bar may be held and the change took the door
    // from it, the console owes its deletion by itself, as the day's look
    // owes it wherever the card's group may pass.
    const std::optional<QList<DoorOfCard>> held = heldPastItsDates(db, *was, *now, error);
    if (!held || !keepOwed(db, *held, error)) return false;
    if (!now->cards.isEmpty()) {
        const std::optional<QList<OwedRow>> rows = owedRows(db, now->cards.keys(), QString(), error);
        if (!rows || !dropRegained(db, *now, *rows, c.changed, error)) return false;
    }
    // Wherever the card may pass on other terms than before, its controller
    // holds it on the older ones (a floor group, a zone or a right that lets
    // it do what it may no longer), or not at all (a new card number, a door
    // it gained, one whose deletion was owed): its upload is due there until
    // a controller takes it.
    if (keepDue(db, c.changed, error, true) < 0) return false;
    c.datesNotChecked = datesNotChecked(*was, *now, day, renamed);
    if (change) *change = std::move(c);
    return true;
}

namespace {
// The door's terms as its row stands now (not found: no such door).
std::optional<DoorFacts> doorNow(const QSqlDatabase& db, const QString& doorNo, QString* error) {
    QSqlRecord r;
    bool found = false;
    if (!kva::db::selectFirst(db, QLatin1String(kDoorColumns) + QStringLiteral(" WHERE DoorNo = ?"), {doorNo}, &r,
                              &found, error))
        return std::nullopt;
    return found ? doorFacts(r) : DoorFacts();
}

// What changed of how a door holds its persons, in the operator's words.
QString doorChangeText(const DoorFacts& was, const DoorFacts& now) {
    QStringList why;
    if (was.readerType != now.readerType) why << cardRightsWord(kWordDoorModel);
    if (was.digits != now.digits) why << cardRightsWord(kWordDoorWidth);
    if (was.address != now.address) why << cardRightsWord(kWordDoorAddress);
    if (was.elevator != now.elevator) why << cardRightsWord(now.elevator ? kWordDoorNowLift : kWordDoorNowAccess);
    if (was.checksDate != now.checksDate) why << cardRightsWord(now.checksDate ? kWordDoorCheckOn : kWordDoorCheckOff);
    return why.join(QStringLiteral("; "));
}
} // namespace

bool trackDoorChange(const QSqlDatabase& db, const QString& doorNo, const std::function<bool()>& write,
                     Change* change, QString* error) {
    const std::optional<DoorFacts> was = doorNow(db, doorNo, error);
    if (!was) return false;
    if (!write()) return false;
    const std::optional<DoorFacts> now = doorNow(db, doorNo, error);
    if (!now) return false;
    Change c;
    // Only the door's own row was written: when nothing of how its
    // controller holds persons changed, no card holds anything new there.
    if (was->terms != now->terms) {
        const std::optional<QStringList> cards = cardsAtDoor(db, doorNo, error);
        if (!cards) return false;
        const QDate day = today();
        // Read after the write, with the door's row as it stood before:
        // the same as reading before, since nothing else was written.
        const std::optional<Snapshot> before = snapshot(db, *cards, day, error, Scope::door(doorNo, &*was));
        if (!before) return false;
        const std::optional<Snapshot> after = snapshot(db, *cards, day, error, Scope::door(doorNo));
        if (!after) return false;
        c = compare(*before, *after);
        if (!keepOwed(db, c.lost, error)) return false;
        const std::optional<QList<OwedRow>> rows = owedRows(db, {}, doorNo, error);
        if (!rows || !dropRegained(db, *after, *rows, c.changed, error)) return false;
        // The deletions the door still owes are asked about again: what
        // its controller does with the cards it holds has changed.
        QSet<QString> listed;
        for (const DoorOfCard& d : c.lost) listed.insert(pairKey(d.card, d.doorNo));
        for (const DoorOfCard& d : c.changed) listed.insert(pairKey(d.card, d.doorNo));
        for (const OwedRow& o : *rows) {
            if (listed.contains(pairKey(o.card, o.doorNo))) continue;
            const auto it = after->cards.constFind(o.card);
            c.lost << DoorOfCard{o.card, o.doorNo, it == after->cards.constEnd() ? Bar::LeftSite : it->barAt(o.doorNo)};
        }
        c.doorWhy.insert(doorNo, doorChangeText(*was, *now));
    }
    if (change) *change = std::move(c);
    return true;
}

std::optional<Change> heldOnOlderTerms(const QSqlDatabase& db, const QStringList& cards, QString* error) {
    const std::optional<Snapshot> now = snapshot(db, cards, today(), error, Scope::cards());
    if (!now) return std::nullopt;
    return compare(Snapshot(), *now);
}

namespace {
// The look's rule: a card comes in on its enable day (the last look under
// it is the day from which enable days are looked at). A look recorded
// under another rule, or none, is not trusted for that. What a date bars
// the look reads from the cards as they are, under any rule.
const char kLookRule[] = "every door, both dates";

// The card of a row's key (rowKey).
QString keyCard(const QString& k) { return k.section(kKeySeparator, 0, 0); }
} // namespace

std::optional<DatesLook> lookAtCardDates(const QSqlDatabase& db, const QDate& day, QString* error,
                                         const kva::db::LockWait& wait, const QDate& overrules,
                                         const LookConsole& me) {
    // The write lock before the site's day is read: two consoles that look
    // (or are told their clock is right) at once decide one after the other.
    kva::db::Transaction tx(db, wait);
    if (!tx.ok(error)) return std::nullopt;
    if (!ensureSiteDayTable(db, error)) return std::nullopt;
    // The day of the last look (under any rule), and of the last under this
    // one: enable days after it are looked at.
    QDate recorded, last;
    {
        QSqlQuery q(db);
        if (!kva::db::exec(q, QStringLiteral("SELECT LookedOn, Rule FROM DisableDateLook"), {}, error))
            return std::nullopt;
        auto later = [](QDate& kept, const QDate& d) {
            if (!kept.isValid() || d > kept) kept = d;
        };
        while (q.next()) {
            const Module1::CardDate d = Module1::CardDate::read(q.value(0));
            if (!d.isDay()) continue;
            later(recorded, d.day());
            if (text(q.value(1)) == QLatin1String(kLookRule)) later(last, d.day());
        }
    }
    const std::optional<SiteDay> site = readSiteDay(db, error);
    if (!site) return std::nullopt;
    DatesLook out;
    out.site = *site;
    // A site's day that judges this clock's otherwise: nothing is done by
    // the clock alone, unless an operator said it is right against that day.
    const DayStance stance = stanceOf(*site, day, me);
    const bool confirmed = stance != DayStance::Agrees && overrules.isValid() && overrules == site->day;
    if (stance != DayStance::Agrees && !confirmed) {
        out.stance = stance;
        if (stance == DayStance::Behind) out.behind = site->day;
        return out;
    }
    // The day a clock that ran ahead showed (the operator says today is
    // right): a card whose disable date lies between today and that day was
    // taken for expired then.
    const QDate ahead = recorded.isValid() && recorded > day ? recorded : QDate();
    if (last.isValid() && last > day) last = QDate();
    // The cards whose own dates bar them today, those whose enable day came
    // since the last look, and those a clock ahead took for expired.
    QStringList barred, gaining, back;
    // A site the log-in's upgrade has not reached yet (a console started and
    // never logged in) may lack the dates' columns: no card has a date there.
    const auto column = [&](const char* name) {
        return kva::db::columnExists(db, QStringLiteral("Employee"), QLatin1String(name)) ? QLatin1String(name)
                                                                                         : QLatin1String("NULL");
    };
    const QString enableColumn = column("EnableDate"), disableColumn = column("DisableDate");
    if (enableColumn != QLatin1String("NULL") || disableColumn != QLatin1String("NULL")) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!kva::db::exec(q, QStringLiteral("SELECT ID, %1, %2 FROM Employee WHERE %1 IS NOT NULL OR %2 IS NOT NULL")
                                  .arg(enableColumn, disableColumn),
                           {}, error))
            return std::nullopt;
        DateTexts dates;
        while (q.next()) {
            const Module1::CardDate enable = dates.of(q.value(1)), disable = dates.of(q.value(2));
            const QString card = text(q.value(0));
            if (dateBar(enable, disable, day) != Bar::None) barred << card;
            if (last.isValid() && enable.isDay() && enable.day() > last && enable.day() <= day) gaining << card;
            if (ahead.isValid() && disable.isDay() && disable.day() >= day && disable.day() < ahead) back << card;
        }
    }
    // Barred: every door the card may pass whatever its dates say, against
    // today. Gained: what it might pass at the last look, against today.
    const std::optional<Snapshot> barredAnyDay = snapshot(db, barred, QDate(), error, Scope::cards());
    if (!barredAnyDay) return std::nullopt;
    const std::optional<Snapshot> barredNow = snapshot(db, barred, day, error, Scope::cards());
    if (!barredNow) return std::nullopt;
    const std::optional<Snapshot> gainingBefore = snapshot(db, gaining, last, error, Scope::cards());
    if (!gainingBefore) return std::nullopt;
    const std::optional<Snapshot> gainingNow = snapshot(db, gaining, day, error, Scope::cards());
    if (!gainingNow) return std::nullopt;
    const std::optional<Snapshot> backBefore = snapshot(db, back, ahead, error, Scope::cards());
    if (!backBefore) return std::nullopt;
    const std::optional<Snapshot> backNow = snapshot(db, back, day, error, Scope::cards());
    if (!backNow) return std::nullopt;
    const Change c = compare(*barredAnyDay, *barredNow);
    Change g = compare(*gainingBefore, *gainingNow);
    g.changed += compare(*backBefore, *backNow).changed;

    // The deletions: at each of those doors that has not confirmed it
    // refuses the card, unless already owed there; the rows of such a card
    // another wrote are told as owed, once.
    if (!ensureOwedColumns(db, error)) return std::nullopt;
    const std::optional<QHash<QString, int>> owedNow = listedOf(db, kOwedList, barred, true, error);
    if (!owedNow) return std::nullopt;
    QSet<QString> refusing;
    if (kva::db::tableExists(db, QLatin1String(kDoneList.table))) {
        const std::optional<QHash<QString, int>> done = listedOf(db, kDoneList, barred, false, error);
        if (!done) return std::nullopt;
        for (auto it = done->cbegin(); it != done->cend(); ++it) refusing.insert(it.key());
    }
    QList<DoorOfCard> fresh;
    QSet<QString> freshKeys;
    for (const DoorOfCard& d : c.lost) {
        const QString k = rowKey(d.card, d.doorNo);
        if (owedNow->contains(k) || refusing.contains(k) || freshKeys.contains(k)) continue;
        freshKeys.insert(k);
        fresh << d;
    }
    if (!insertRows(db, kOwedList, fresh, 1, error)) return std::nullopt;
    QStringList claimed;
    for (auto it = owedNow->cbegin(); it != owedNow->cend(); ++it)
        if (it.value() != 1) claimed << keyCard(it.key());
    claimed.removeDuplicates();
    if (!claimRows(db, claimed, error)) return std::nullopt;

    // The uploads: where a door refuses a card the database lets pass
    // today (its dates no longer bar it, or its rights came back by any
    // road). Every due row goes by itself, the operator's answer to "now"
    // whatever it was.
    QList<DoorOfCard> refusedPassing;
    if (kva::db::tableExists(db, QLatin1String(kDoneList.table))) {
        const QSet<QString> barredCards(barred.cbegin(), barred.cend());
        QHash<QString, QStringList> doorsOf;  // by card
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!kva::db::exec(q, QStringLiteral("SELECT ID, DoorNo FROM \"DelCode_Done\""), {}, error))
            return std::nullopt;
        while (q.next()) {
            const QString card = text(q.value(0));
            if (!barredCards.contains(card)) doorsOf[card] << text(q.value(1));
        }
        q.finish();
        const std::optional<Snapshot> passing = snapshot(db, doorsOf.keys(), day, error, Scope::cards());
        if (!passing) return std::nullopt;
        for (auto it = doorsOf.cbegin(); it != doorsOf.cend(); ++it) {
            const auto card = passing->cards.constFind(it.key());
            if (card == passing->cards.constEnd()) continue;
            for (const QString& doorNo : it.value())
                if (card->barAt(doorNo) == Bar::None) refusedPassing << DoorOfCard{it.key(), doorNo};
        }
    }
    const int gained = keepDue(db, g.changed, error);
    const int regained = gained < 0 ? gained : keepDue(db, refusedPassing, error, false, false);
    if (regained < 0) return std::nullopt;
    out.due = gained + regained;
    if (!writeSiteDay(db, nextSiteDay(*site, day, me, confirmed), QLatin1String(kLookRule), error))
        return std::nullopt;
    if (!tx.commit(error)) return std::nullopt;
    for (const DoorOfCard& d : fresh) out.owedCards << d.card;
    out.owedCards += claimed;
    out.owedCards.removeDuplicates();
    out.owedCards.sort();
    return out;
}

namespace {
// The lists' rows stand for the day the rules are read for, or for the day
// of the last look at card dates when that is later (another console whose
// clock passed midnight first wrote them for its day). Every frame they
// send is decided on the clock's own day: a card that the two days judge
// alike is sent (or leaves its list) as they say; one they judge apart (its
// last day is still today by this clock, or its first day has not come)
// waits on its list, neither sent nor dropped, until this clock reaches
// that day or an operator says the clock is right.
class RowDays {
public:
    // The days alone (no card read): whether they differ at all.
    static std::optional<RowDays> days(const QSqlDatabase& db, QString* error) {
        RowDays d;
        d.own_ = kva::appClock().now().date();
        d.listDay_ = ruleDay(d.own_);
        QString err;
        const QDate last = lastLookDay(db, &err);
        if (!err.isEmpty()) {
            if (error) *error = err;
            return std::nullopt;
        }
        if (last.isValid() && last > d.listDay_) d.listDay_ = last;
        return d;
    }
    bool daysDiffer() const { return listDay_ != own_; }
    static std::optional<RowDays> read(const QSqlDatabase& db, const QStringList& cards, QString* error) {
        std::optional<RowDays> days = RowDays::days(db, error);
        if (!days) return std::nullopt;
        RowDays& d = *days;
        std::optional<Snapshot> listed = snapshot(db, cards, d.listDay_, error, Scope::cards());
        if (!listed) return std::nullopt;
        d.listed_ = std::move(*listed);
        if (d.daysDiffer()) {
            std::optional<Snapshot> own = snapshot(db, cards, d.own_, error, Scope::cards());
            if (!own) return std::nullopt;
            d.ownDay_ = std::move(*own);
        }
        return days;
    }
    // The rows' own snapshot (their day's).
    const Snapshot& listed() const { return listed_; }
    // Whether the card may pass the door on the lists' day.
    bool passes(const QString& card, const QString& doorNo) const { return passesIn(listed_, card, doorNo); }
    // Whether the clock's own day judges the card at the door otherwise.
    bool apart(const QString& card, const QString& doorNo) const {
        return ownDay_ && passesIn(*ownDay_, card, doorNo) != passes(card, doorNo);
    }

private:
    static bool passesIn(const Snapshot& s, const QString& card, const QString& doorNo) {
        const auto it = s.cards.constFind(card);
        return it != s.cards.constEnd() && it->barAt(doorNo) == Bar::None;
    }
    QDate own_, listDay_;
    Snapshot listed_;
    std::optional<Snapshot> ownDay_;  // only when the days differ
};
} // namespace

std::optional<QList<DoorOfCard>> dueUploads(const QSqlDatabase& db, QString* error, bool heldOlderToo,
                                            QHash<QString, qint64>* marks, QList<DoorOfCard>* waiting) {
    if (waiting) waiting->clear();
    QList<DoorOfCard> out;
    if (!kva::db::tableExists(db, QStringLiteral("UploadDue"))) return out;
    // Read against the rule and dropped under one lock.
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    if (!tx.ok(error)) return std::nullopt;
    QList<DoorOfCard> rows;
    {
        const bool flagged = kva::db::columnExists(db, QStringLiteral("UploadDue"), QStringLiteral("HeldOlder"));
        const bool marked = kva::db::columnExists(db, QStringLiteral("UploadDue"), QStringLiteral("Marked"));
        QSqlQuery q(db);
        if (!kva::db::exec(q,
                           QStringLiteral("SELECT DISTINCT ID, DoorNo") +
                               (marked ? QStringLiteral(", COALESCE(Marked, 0)") : QStringLiteral(", 0")) +
                               QStringLiteral(" FROM UploadDue") +
                               (heldOlderToo || !flagged ? QString()
                                                         : QStringLiteral(" WHERE COALESCE(HeldOlder, 0) = 0")) +
                               QStringLiteral(" ORDER BY DoorNo, ID"),
                           {}, error))
            return std::nullopt;
        while (q.next()) {
            rows << DoorOfCard{text(q.value(0)), text(q.value(1))};
            if (marks) marks->insert(rowKey(rows.last().card, rows.last().doorNo), q.value(2).toLongLong());
        }
    }
    QStringList cards;
    for (const DoorOfCard& d : rows) cards << d.card;
    const std::optional<RowDays> days = RowDays::read(db, cards, error);
    if (!days) return std::nullopt;
    for (const DoorOfCard& d : rows) {
        if (days->apart(d.card, d.doorNo)) {
            // It waits for the day that judges it alike.
            if (waiting) *waiting << d;
            continue;
        }
        if (days->passes(d.card, d.doorNo)) out << d;
        else if (!dropRow(db, kDueList, d.card, d.doorNo, error)) return std::nullopt;
    }
    if (!tx.commit(error)) return std::nullopt;
    return out;
}

std::optional<QStringList> dueDoors(const QSqlDatabase& db, QString* error) {
    QStringList selects;
    if (kva::db::tableExists(db, QStringLiteral("UploadDue"))) selects << QStringLiteral("SELECT DoorNo FROM UploadDue");
    if (kva::db::tableExists(db, QStringLiteral("DelCode_Temp"))) selects << QStringLiteral("SELECT DoorNo FROM DelCode_Temp");
    QStringList out;
    if (selects.isEmpty()) return out;
    QSqlQuery q(db);
    if (!kva::db::exec(q, selects.join(QStringLiteral(" UNION ")) + QStringLiteral(" ORDER BY 1"), {}, error))
        return std::nullopt;
    while (q.next()) out << text(q.value(0));
    out.removeDuplicates();  // one list alone is no union
    return out;
}

std::optional<int> dueWaiting(const QSqlDatabase& db, QString* error) {
    if (!kva::db::tableExists(db, QStringLiteral("UploadDue"))) return 0;
    const std::optional<RowDays> days = RowDays::days(db, error);
    if (!days) return std::nullopt;
    if (!days->daysDiffer()) return 0;
    QList<DoorOfCard> rows;
    QStringList cards;
    {
        QSqlQuery q(db);
        if (!kva::db::exec(q, QStringLiteral("SELECT DISTINCT ID, DoorNo FROM UploadDue"), {}, error)) return std::nullopt;
        while (q.next()) {
            rows << DoorOfCard{text(q.value(0)), text(q.value(1))};
            cards << rows.last().card;
        }
    }
    const std::optional<RowDays> judged = RowDays::read(db, cards, error);
    if (!judged) return std::nullopt;
    return int(std::count_if(rows.cbegin(), rows.cend(),
                             [&](const DoorOfCard& d) { return judged->apart(d.card, d.doorNo); }));
}

int dueCount(const QSqlDatabase& db, bool heldOlderOnly) {
    if (!kva::db::tableExists(db, QStringLiteral("UploadDue"))) return 0;
    if (!heldOlderOnly) return kva::db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM UploadDue")).toInt();
    if (!kva::db::columnExists(db, QStringLiteral("UploadDue"), QStringLiteral("HeldOlder"))) return 0;
    return kva::db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM UploadDue WHERE HeldOlder = 1")).toInt();
}

std::optional<QList<Owed>> owed(const QSqlDatabase& db, QString* error, const QStringList& cards,
                                const QString& doorNo, QList<DoorOfCard>* regained) {
    QList<Owed> out;
    if (regained) regained->clear();
    if (!kva::db::tableExists(db, QStringLiteral("DelCode_Temp"))) return out;
    // Each row is read against the rule of today, under the write lock, so
    // a change made meanwhile cannot slip between the look and the drop.
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    if (!tx.ok(error)) return std::nullopt;
    if (!ensureOwedList(db, error)) return std::nullopt;
    const std::optional<QList<OwedRow>> rows = owedRows(db, cards, doorNo, error);
    if (!rows) return std::nullopt;
    QList<DoorOfCard> back;
    QSet<QString> waiting;  // the rows the two days judge apart
    if (!rows->isEmpty()) {
        QStringList owedCards;
        for (const OwedRow& o : *rows) owedCards << o.card;
        const std::optional<RowDays> days = RowDays::read(db, owedCards, error);
        if (!days) return std::nullopt;
        QList<OwedRow> settled;
        for (const OwedRow& o : *rows) {
            if (days->apart(o.card, o.doorNo)) waiting.insert(pairKey(o.card, o.doorNo));
            else settled << o;
        }
        if (!dropRegained(db, days->listed(), settled, back, error)) return std::nullopt;
        // Those controllers hold the cards on older terms, or not at all.
        if (keepDue(db, back, error, true) < 0) return std::nullopt;
    }
    if (!tx.commit(error)) return std::nullopt;
    QSet<QString> gone;
    for (const DoorOfCard& d : back) gone.insert(pairKey(d.card, d.doorNo));
    for (const OwedRow& o : *rows)
        if (!gone.contains(pairKey(o.card, o.doorNo)))
            out << Owed{o.card, o.doorNo, o.door.isEmpty() ? o.doorNo : o.door, waiting.contains(pairKey(o.card, o.doorNo))};
    if (regained) *regained = std::move(back);
    return out;
}

int owedCount(const QSqlDatabase& db) {
    if (!kva::db::tableExists(db, QStringLiteral("DelCode_Temp"))) return 0;
    return kva::db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM DelCode_Temp")).toInt();
}

OwedCounts owedCounts(const QSqlDatabase& db) {
    OwedCounts out;
    if (!kva::db::tableExists(db, QStringLiteral("DelCode_Temp"))) return out;
    if (!kva::db::columnExists(db, QStringLiteral("DelCode_Temp"), QStringLiteral("Tried"))) {
        out.untried = owedCount(db);
        return out;
    }
    QVariantList row;
    bool found = false;
    if (!kva::db::selectValuesCached(db,
                                     QStringLiteral("SELECT COUNT(*), COALESCE(SUM(CASE WHEN \"Tried\" = 1 THEN 1 ELSE 0"
                                                    " END), 0) FROM \"DelCode_Temp\""),
                                     {}, 2, &row, &found, nullptr) ||
        !found)
        return out;
    out.waiting = row.value(1).toInt();
    out.untried = row.value(0).toInt() - out.waiting;
    return out;
}

QString owedNowText(const OwedCounts& counts) {
    const QString command = cardRightsWord(kWordOwedCommand);
    auto part = [&](int n, int one, int many) {
        return n == 1 ? cardRightsWord(one).arg(command) : cardRightsWord(many).arg(n).arg(command);
    };
    QStringList said;
    if (counts.waiting > 0) said << part(counts.waiting, kWordOwedWaitingOne, kWordOwedWaiting);
    if (counts.untried > 0) said << part(counts.untried, kWordOwedUntriedOne, kWordOwedUntried);
    return said.join(QStringLiteral("; "));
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
            out << moreCardsText(int(byCard.size()) - lines);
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
            out << moreCardsText(int(byCard.size()) - cards);
            break;
        }
        for (const auto& [why, doors] : it.value())
            out << cardRightsWord(kWordLostAt).arg(it.key(), doors.join(QStringLiteral(", ")), barText(why));
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace gm::cardrights
