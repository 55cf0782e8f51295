/*
 * Keeps an ordered collection of controllers in two parallel lists, one of records and one of
 * keys, where the same index in both stands for one entry. Adding and removing change both lists
 * together, and lookups by key turn the key's index into a record. FillFromDoors empties the
 * collection and rebuilds it from the Door table.
 */
#include "gatemind/link/controllers.h"

#include "platform/db.h"

#include <QSqlQuery>
#include <limits>

namespace gm {

Controller* Controllers::Add(bool use, const QString& keyName, const QString& description, int readerType,
                             const QString& key, const QString& ipPhone) {
    if (readerType < std::numeric_limits<qint16>::min() || readerType > std::numeric_limits<qint16>::max())
        return nullptr;
    if (!key.isEmpty() && keys_.contains(key)) return nullptr;
    Controller c;
    c.Use = use;
    c.KeyName = keyName;
    c.Description = description;
    c.IPphone = ipPhone;
    c.ReaderType = readerType;
    items_.append(c);
    // Stored even when empty: without an entry here, later keys would lead to the wrong records.
    keys_.append(key);
    return &items_.last();
}

Controller* Controllers::Item(int position) {
    if (position < 1 || position > items_.size()) return nullptr;
    return &items_[position - 1];
}

const Controller* Controllers::Item(int position) const {
    if (position < 1 || position > items_.size()) return nullptr;
    return &items_[position - 1];
}

Controller* Controllers::Item(const QString& key) {
    // An empty key stands for "no key", so searching for it would return the first unkeyed entry.
    if (key.isEmpty()) return nullptr;
    const int i = int(keys_.indexOf(key));
    return i < 0 ? nullptr : &items_[i];
}

bool Controllers::Remove(int position) {
    if (position < 1 || position > items_.size()) return false;
    // Later entries move down but keep their keys: with keys "1", "2", "3", removing position 1
    // puts key "2" at position 1.
    items_.removeAt(position - 1);
    keys_.removeAt(position - 1);
    return true;
}

bool Controllers::Remove(const QString& key) {
    if (key.isEmpty()) return false;
    const int i = int(keys_.indexOf(key));
    if (i < 0) return false;
    items_.removeAt(i);
    keys_.removeAt(i);
    return true;
}

bool Controllers::FillFromDoors(const QSqlDatabase& db, int defaultReaderType, QString* error) {
    while (Count() != 0) Remove(1);
    QSqlQuery q(db);
    if (!kva::db::exec(q, "SELECT DoorNo, Description, ReaderType, IPphone FROM Door ORDER BY DoorNo", {}, error))
        return false;
    int i = 0;
    while (q.next()) {
        ++i;
        // Only NULL takes the default; a stored 0 stays 0.
        const int type = q.value(2).isNull() ? defaultReaderType : q.value(2).toInt();
        Add(false, q.value(0).toString(), q.value(1).toString(), type, QString::number(i), q.value(3).toString());
    }
    return true;
}

Controllers& PickedControllers() {
    static Controllers picked;
    return picked;
}

} // namespace gm
