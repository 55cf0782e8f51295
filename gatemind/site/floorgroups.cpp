#include "gatemind/site/floorgroups.h"

#include "gatemind/core/conversions.h"
#include "gatemind/core/words.h"
#include "platform/db.h"

#include <QSqlQuery>

namespace gm::site {

using namespace gm::ViewJobs;

namespace {

const OwnWord kWords[] = {
    {kWordGroupsFull, "所有樓層群組編號都已使用", "所有楼层群组编号都已使用", "every floor group number is in use"},
    {kWordNoController, "沒有這個控制器", "没有这个控制器", "there is no such controller"},
    {kWordSaveFailed, "未儲存：%1", "未保存：%1", "not saved: %1"},
};

QString (&text)(const QVariant&) = Module1::StoredText;

bool fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

} // namespace

QString floorWord(int n) { return wordOrOwn(n, kWords); }

QStringList floorCaptions(const QSqlDatabase& db, QString* error) {
    QStringList out;
    for (int i = 1; i <= kFloorCount; ++i) out << QString::number(i);
    QList<FloorNameRow> rows;
    if (!readFloorNames(db, &rows, error)) return out;
    for (const FloorNameRow& r : rows)
        if (r.relayId >= 1 && r.relayId <= kFloorCount && !r.name.trimmed().isEmpty()) out[r.relayId - 1] = r.name;
    return out;
}

bool readFloorGroups(const QSqlDatabase& db, QList<FloorGroupRow>* rows, QString* error) {
    rows->clear();
    QSqlQuery q(db);
    QString err;
    if (!kva::db::exec(q, "SELECT ID, Name FROM Elevator ORDER BY ID", {}, &err)) return fail(error, err);
    while (q.next()) rows->append({text(q.value(0)), text(q.value(1))});
    return true;
}

std::optional<FloorBoxes> readFloorGroupBoxes(const QSqlDatabase& db, const QString& id, QString* error) {
    QSqlQuery q(db);
    QString err;
    if (!kva::db::exec(q, "SELECT Access FROM Elevator WHERE ID = ?", {id}, &err)) {
        fail(error, err);
        return std::nullopt;
    }
    if (!q.next()) return std::nullopt;
    return FloorBoxesOf(text(q.value(0)));
}

bool addFloorGroup(const QSqlDatabase& db, const QString& name, const FloorBoxes& boxes, QString* id,
                   QString* error) {
    // The number is chosen and taken in one write, so a second workstation
    // adding at the same moment cannot take the same one.
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    if (!tx.ok()) return fail(error, tx.error());
    QSqlQuery q(db);
    QString err;
    if (!kva::db::exec(q, "SELECT ID FROM Elevator ORDER BY ID", {}, &err)) return fail(error, err);
    QStringList ids;
    while (q.next()) ids << text(q.value(0));
    q.finish();
    const QString newId = NewFloorGroupId(ids);
    if (newId.isEmpty()) return fail(error, floorWord(kWordGroupsFull));
    const QString stored = name.isEmpty() ? newId : name;
    if (!kva::db::exec(db, "INSERT INTO Elevator (ID, Name, Access, UploadCode) VALUES (?, ?, ?, ?)",
                       {newId, stored, FloorAccess(boxes), FloorUploadCode(boxes)}, &err))
        return fail(error, err);
    if (!tx.commit()) return fail(error, tx.error());
    *id = newId;
    return true;
}

namespace {
// The cards whose counting group uses floor group `id` at some door.
std::optional<QStringList> floorGroupCards(const QSqlDatabase& db, const QString& id, QString* error) {
    const std::optional<cardrights::CountingRows> encode = cardrights::countingRows(db, QStringLiteral("n"), error);
    if (!encode) return std::nullopt;
    QSqlQuery q(db);
    if (!kva::db::exec(q,
                       QStringLiteral("SELECT DISTINCT n.ID FROM ") + encode->sql +
                           QStringLiteral(" JOIN TGSetting t ON t.TGNo = n.TGNo WHERE t.EID = ? ORDER BY n.ID"),
                       encode->values + QVariantList{id}, error))
        return std::nullopt;
    QStringList cards;
    while (q.next()) cards << text(q.value(0));
    return cards;
}
} // namespace

bool updateFloorGroup(const QSqlDatabase& db, const QString& editedId, const QString& newId, const QString& name,
                      const FloorBoxes& boxes, QString* error, cardrights::Change* change) {
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    if (!tx.ok()) return fail(error, tx.error());
    QString err;
    const std::optional<QStringList> cards = floorGroupCards(db, editedId, &err);
    if (!cards) return fail(error, err);
    // A new number is a new floor group for every person whose access group
    // uses it at an elevator door: their controllers hold the old one.
    auto write = [&] {
        QSqlQuery q(db);
        if (!kva::db::exec(q, "UPDATE Elevator SET ID = ?, Name = ?, Access = ?, UploadCode = ? WHERE ID = ?",
                           {newId, name.isEmpty() ? newId : name, FloorAccess(boxes), FloorUploadCode(boxes), editedId},
                           &err))
            return false;
        if (q.numRowsAffected() == 0) {
            err = Module1::GetWord(1585) + editedId;
            return false;
        }
        // The doors and the access groups that use the group follow its number.
        if (newId != editedId)
            for (const char* sql : {"UPDATE Door SET EID = ? WHERE EID = ?", "UPDATE TGSetting SET EID = ? WHERE EID = ?"})
                if (!kva::db::exec(db, sql, {newId, editedId}, &err)) return false;
        return true;
    };
    cardrights::Change c;
    if (!cardrights::trackChange(db, *cards, *cards, write, &c, &err)) return fail(error, err);
    if (!tx.commit()) return fail(error, tx.error());
    if (change) *change = std::move(c);
    return true;
}

bool deleteFloorGroup(const QSqlDatabase& db, const QString& id, QString* error, cardrights::Change* change) {
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    if (!tx.ok()) return fail(error, tx.error());
    QString err;
    const std::optional<QStringList> cards = floorGroupCards(db, id, &err);
    if (!cards) return fail(error, err);
    auto write = [&] {
        if (!kva::db::exec(db, "DELETE FROM Elevator WHERE ID = ?", {id}, &err)) return false;
        if (!kva::db::exec(db, "UPDATE Door SET EID = '' WHERE EID = ?", {id}, &err)) return false;
        // An access group's right at an elevator door loses the floor group
        // with it: a person upload would otherwise send a number no
        // controller holds as a floor group. No upload carries such a person
        // to that door, so the elevator controllers that hold it owe its
        // deletion there.
        return kva::db::exec(db, "UPDATE TGSetting SET EID = NULL WHERE EID = ?", {id}, &err);
    };
    cardrights::Change c;
    if (!cardrights::trackChange(db, *cards, *cards, write, &c, &err)) return fail(error, err);
    if (!tx.commit()) return fail(error, tx.error());
    if (change) *change = std::move(c);
    return true;
}

bool readFloorNames(const QSqlDatabase& db, QList<FloorNameRow>* rows, QString* error) {
    rows->clear();
    QSqlQuery q(db);
    QString err;
    if (!kva::db::exec(q, "SELECT RelayID, RelayNAME FROM RelayDefine ORDER BY RelayID", {}, &err))
        return fail(error, err);
    while (q.next()) rows->append({q.value(0).toInt(), text(q.value(1))});
    return true;
}

bool saveFloorName(const QSqlDatabase& db, int relayId, const QString& name, QString* error) {
    QString err;
    QSqlQuery q(db);
    if (!kva::db::exec(q, "UPDATE RelayDefine SET RelayNAME = ? WHERE RelayID = ?", {name, relayId}, &err))
        return fail(error, err);
    if (q.numRowsAffected() == 0) return fail(error, QString::number(relayId));
    return true;
}

QList<ReleaseDoor> releaseDoors(const QSqlDatabase& db, QString* error) {
    QList<ReleaseDoor> out;
    QSqlQuery q(db);
    QString err;
    // The flag is judged as every other stored flag is ("True", "1", -1).
    if (!kva::db::exec(q,
                       "SELECT DoorNo, Description, IsElevator FROM Door WHERE ReaderType = 8 OR ReaderType = 9 "
                       "ORDER BY DoorNo",
                       {}, &err)) {
        fail(error, err);
        return out;
    }
    while (q.next())
        if (Module1::StoredFlag(q.value(2))) out.append({text(q.value(0)), text(q.value(1))});
    return out;
}

} // namespace gm::site
