#pragma once
// A controller's own reply among what one wait brought. A wait may bring
// more than the reply, and before it: a frame cut short, one without its
// end mark, another controller's on the same line or converter, line
// noise. Only a whole frame of the form the job waits for, with the door's
// address where that form carries it, is the door's reply; everything else
// is set aside with why, and the job waits on for its own.
#include <QByteArray>
#include <QList>
#include <QString>

namespace gm {

// The replies read whole: each is STX, its text, CR LF.
enum class ReplyForm {
    Ack,        // the address, then at least one character ("T" among them accepts)
    TimeOfDay,  // the "WI" reply: four characters ending in the address, then four or six digits
    Date,       // the "YI" reply: the address, then "yyMMdd"
    // The "PI" reply about one card: "TPI" and the address, or on the
    // models that answer it without "T" (reader types 5 and 6) "0" and the
    // address, then the card and what the controller holds of it.
    CardInquiry,
};

struct SetAside {
    QByteArray bytes;  // as they came
    QString why;
};

struct OwnReply {
    // The door's first whole frame of the form, STX to CR LF; empty when
    // none came.
    QByteArray frame;
    // What else came, in order: frames that are not the door's own whole
    // frame of the form, and bytes outside any frame. Further whole frames
    // of the door's own are not among them, nor the blanks (CR, LF) between
    // frames.
    QList<SetAside> setAside;
};

OwnReply ReadOwnReply(const QByteArray& input, const QString& address, ReplyForm form);

} // namespace gm
