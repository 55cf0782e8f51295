#include "gatemind/core/cardrights.h"

#include "gatemind/core/conversions.h"
#include "gatemind/core/words.h"
#include "platform/db.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

namespace gm::cardrights {

namespace {

const OwnWord kWords[] = {
    {kWordStillOpens, "卡號 %1 仍可開啟：%2", "卡号 %1 仍可开启：%2", "card %1 still opens: %2"},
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
};

QString (&text)(const QVariant&) = Module1::StoredText;

constexpr int kChunk = 400;  // cards bound in one statement

// The columns of a rights row that are no part of what the controller holds.
bool keyColumn(const QString& name) {
    return name.compare(QLatin1String("TGNo"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("DoorNo"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("IPphone"), Qt::CaseInsensitive) == 0;
}


// card -> door -> what the controller is sent for the card there (group,
// zone, flags, time slots, floor group, the person's end date). A door
// appears only where the card may pass.
using Snapshot = QHash<QString, QHash<QString, QString>>;

std::optional<Snapshot> snapshot(const QSqlDatabase& db, const QStringList& cards, QString* error) {
    Snapshot out;
    QStringList unique = QStringList(cards);
    unique.removeDuplicates();
    unique.removeAll(QString());
    for (int from = 0; from < unique.size(); from += kChunk) {
        const QStringList part = unique.mid(from, kChunk);
        QStringList marks;
        QVariantList values;
        for (const QString& c : part) {
            marks << QStringLiteral("?");
            values << c;
        }
        // A right counts where the group may pass (Legal) at a door that has
        // an address: a controller without one was never sent anything.
        QSqlQuery q(db);
        if (!kva::db::exec(q,
                           QStringLiteral("SELECT n.ID, e.DisableDate, n.TGNo, t.* FROM Encode n"
                                          " JOIN TGSetting t ON t.TGNo = n.TGNo JOIN Door d ON d.DoorNo = t.DoorNo"
                                          " LEFT JOIN Employee e ON e.ID = n.ID"
                                          " WHERE t.Legal <> 0 AND TRIM(COALESCE(d.Address, '')) <> ''"
                                          " AND n.ID IN (") +
                               marks.join(QLatin1Char(',')) + QStringLiteral(") ORDER BY n.ID, t.DoorNo, n.TGNo"),
                           values, error))
            return std::nullopt;
        const QSqlRecord r = q.record();
        while (q.next()) {
            QStringList terms{text(q.value(1)), text(q.value(2))};
            for (int i = 3; i < r.count(); ++i)
                if (!keyColumn(r.fieldName(i))) terms << r.fieldName(i) + QLatin1Char('=') + text(q.value(i));
            QString& s = out[text(q.value(0))][text(q.value(QStringLiteral("DoorNo")))];
            if (!s.isEmpty()) s += QLatin1Char('\n');
            s += terms.join(QLatin1Char('|'));
        }
    }
    if (error) error->clear();
    return out;
}

Change compare(const Snapshot& before, const Snapshot& after) {
    Change c;
    QStringList cards = before.keys() + after.keys();
    cards.removeDuplicates();
    cards.sort();
    static const QHash<QString, QString> none;
    for (const QString& card : cards) {
        const auto b = before.constFind(card);
        const auto a = after.constFind(card);
        const QHash<QString, QString>& was = b == before.constEnd() ? none : *b;
        const QHash<QString, QString>& now = a == after.constEnd() ? none : *a;
        QStringList doors = was.keys() + now.keys();
        doors.removeDuplicates();
        doors.sort();
        for (const QString& door : doors) {
            const bool had = was.contains(door), has = now.contains(door);
            if (had && !has) c.lost << DoorOfCard{card, door};
            else if (has && (!had || was.value(door) != now.value(door))) c.changed << DoorOfCard{card, door};
        }
    }
    return c;
}

bool ensureOwedList(const QSqlDatabase& db, QString* error) {
    return kva::db::exec(db,
                         QStringLiteral("CREATE TABLE IF NOT EXISTS \"DelCode_Temp\" (\"ID\" VARCHAR(50),"
                                        " \"DoorNo\" VARCHAR(10))"),
                         {}, error);
}

} // namespace

QString cardRightsWord(int n) { return wordOrOwn(n, kWords); }


std::optional<QStringList> groupCards(const QSqlDatabase& db, const QString& tgNo, QString* error) {
    QStringList cards;
    QSqlQuery q(db);
    if (!kva::db::exec(q, QStringLiteral("SELECT ID FROM Encode WHERE TGNo = ? ORDER BY ID"), {tgNo}, error))
        return std::nullopt;
    while (q.next()) cards << text(q.value(0));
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


bool settled(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error) {
    if (!kva::db::tableExists(db, QStringLiteral("DelCode_Temp"))) return true;
    return kva::db::exec(db, QStringLiteral("DELETE FROM DelCode_Temp WHERE ID = ? AND DoorNo = ?"), {card, doorNo},
                         error);
}

namespace {
// The lost doors into the retry list, inside the transaction of the change.
bool keepOwed(const QSqlDatabase& db, const QList<DoorOfCard>& lost, QString* error) {
    for (const DoorOfCard& d : lost)
        if (!stillOwed(db, d.card, d.doorNo, error)) return false;
    return true;
}
} // namespace

bool trackChange(const QSqlDatabase& db, const QStringList& before, const QStringList& after,
                 const std::function<bool()>& write, Change* change, QString* error) {
    const std::optional<Snapshot> was = snapshot(db, before, error);
    if (!was) return false;
    if (!write()) return false;
    const std::optional<Snapshot> now = snapshot(db, after, error);
    if (!now) return false;
    Change c = compare(*was, *now);
    if (!keepOwed(db, c.lost, error)) return false;
    if (change) *change = std::move(c);
    return true;
}

std::optional<QList<Owed>> owed(const QSqlDatabase& db, QString* error, const QStringList& cards) {
    QList<Owed> out;
    if (!kva::db::tableExists(db, QStringLiteral("DelCode_Temp"))) return out;
    QSqlQuery q(db);
    if (!kva::db::exec(q,
                       QStringLiteral("SELECT DISTINCT o.ID, o.DoorNo, d.Description FROM DelCode_Temp o"
                                      " LEFT JOIN Door d ON d.DoorNo = o.DoorNo ORDER BY o.ID, o.DoorNo"),
                       {}, error))
        return std::nullopt;
    const QSet<QString> only(cards.begin(), cards.end());
    while (q.next()) {
        Owed o{text(q.value(0)), text(q.value(1)), text(q.value(2)).trimmed()};
        if (!only.isEmpty() && !only.contains(o.card)) continue;
        if (o.door.isEmpty()) o.door = o.doorNo;
        out << o;
    }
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

} // namespace gm::cardrights
