/*
 * Keeps four hand-over values in a single mutex-guarded static; every getter returns a copy and
 * every setter replaces the whole value.
 */
#include "gatemind/core/jobpicks.h"

#include <QMutex>
#include <QMutexLocker>

namespace gm::Module1 {

namespace {

struct Picks {
    QMutex mutex;
    QString selGroup;
    QStringList delCodeIds;
    QList<PickedCard> picked;
    QString encodeId;
};

Picks& picks() {
    static Picks p;
    return p;
}

// Each call locks on its own, so two getters called in a row may straddle a setter and return
// values that do not belong together.
template <class T>
T read(const T Picks::*member) {
    QMutexLocker lock(&picks().mutex);
    return picks().*member;
}

template <class T>
void write(T Picks::*member, const T& value) {
    QMutexLocker lock(&picks().mutex);
    picks().*member = value;
}

} // namespace

QString SelGroup() { return read(&Picks::selGroup); }
void setSelGroup(const QString& tgNo) { write(&Picks::selGroup, tgNo); }

QStringList DelCodeIDs() { return read(&Picks::delCodeIds); }
void setDelCodeIDs(const QStringList& ids) { write(&Picks::delCodeIds, ids); }

QList<PickedCard> PickedCards() { return read(&Picks::picked); }
void setPickedCards(const QList<PickedCard>& cards) { write(&Picks::picked, cards); }

QString EncodeID() { return read(&Picks::encodeId); }
void setEncodeID(const QString& id) { write(&Picks::encodeId, id); }

} // namespace gm::Module1
