#pragma once
// The controllers picked for a job that runs against several at once. The
// picker fills PickedControllers() from Door and sets each Use flag; the
// command window walks it in order and runs its word for each one in use.
// UI thread: a job takes a copy of the collection when it is submitted.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace gm {

struct Controller {
    bool Use = false;
    QString Description;
    QString KeyName;    // the door number
    QString IPphone;
    int ReaderType = 0; // 16-bit in the stored model
};

class Controllers {
public:
    // Appends a controller, under `key` when it is not empty. Returns nullptr
    // (nothing added) for a key already used or a reader type beyond 16 bits.
    // A returned pointer stays valid until the collection next changes.
    Controller* Add(bool use, const QString& keyName, const QString& description, int readerType,
                    const QString& key, const QString& ipPhone);
    // By position from 1, or by key; nullptr when there is none.
    Controller* Item(int position);
    Controller* Item(const QString& key);
    const Controller* Item(int position) const;
    int Count() const { return int(items_.size()); }
    // Takes one out, by position from 1 or by key; false when there is none.
    bool Remove(int position);
    bool Remove(const QString& key);
    void Clear() {
        items_.clear();
        keys_.clear();
    }

    // For-each in collection order (NewEnum).
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.cbegin(); }
    auto end() const { return items_.cend(); }

    // The picker's filling: every door in door-number order, numbered from 1,
    // each with Use false, position i and key "i" naming the same door; a
    // door without a reader type gets defaultReaderType.
    bool FillFromDoors(const QSqlDatabase& db, int defaultReaderType, QString* error = nullptr);

private:
    QList<Controller> items_;
    QStringList keys_; // one per item, empty for none
};

// The program's one pick, created on first use.
Controllers& PickedControllers();

} // namespace gm
