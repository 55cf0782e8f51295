#pragma once
// What the rights and personnel windows leave for the command window's jobs
// before they hand it a word: the group selected in the time-group window
// (SelGroup), the cards picked for deletion from the controllers
// (DelCodeIDs, "DelEncode", "DelOwed"), the persons ticked in a list ("EncodeSelect",
// "DoorInquire") and the employee of "Encode". Written on the UI thread
// before the job is submitted, read by the job on the link thread.
#include <QList>
#include <QString>
#include <QStringList>

namespace gm::Module1 {

// The group number selected in the time-group window's group list; "" when
// none. The command window's "Encode" job clears it.
QString SelGroup();
void setSelGroup(const QString& tgNo);

// The card numbers picked for deletion from the controllers, in order: by
// the operator ("DelEncode", every picked controller), or the cards a change
// of rights left owed ("DelOwed", "ReplaceCard": where the list of owed
// deletions names them).
QStringList DelCodeIDs();
void setDelCodeIDs(const QStringList& ids);

// One person ticked in a list: the card number and the person's PIN.
struct PickedCard {
    QString id;
    QString password;
    bool operator==(const PickedCard&) const = default;
};
// The persons ticked in the list that handed the word over last.
QList<PickedCard> PickedCards();
void setPickedCards(const QList<PickedCard>& cards);

// The card number of the employee whose rights "Encode" uploads.
QString EncodeID();
void setEncodeID(const QString& id);

} // namespace gm::Module1
