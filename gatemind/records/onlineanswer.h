#pragma once
// Online verification: a controller that reports a card asking to pass
// (record kind "I" or "K") waits for the console's answer, the open-door
// frame or the refusal ACK "NG" + address. Every condition is decided from
// the database first; then exactly one frame goes out.
#include <QDateTime>
#include <QString>

namespace gm {

struct JobContext;

// What the database says about one request.
struct OnlineDecision {
    bool doorFound = false;  // false: no answer can be addressed
    QString address;         // the door's controller address
    QString ipPhone;         // the door's IP address (its socket)
    bool open = false;       // every condition holds
    bool employeeOk = false; // the card has an employee row whose dates admit today
    QString reason;          // why it was refused (empty when open)
    QString error;           // a failure while deciding: the request is refused
};

namespace Module1 {

// Decides a request: the status text must be word 336 ("Legal Access"),
// the rule of what a controller may hold must let the card pass the door
// (cardrights::lookAt: its one group's right there, the door's address and
// floor group, its disable date), the group's rights row must let it pass
// at `now` (its Limits flag, or one of its time slots Time1..Time8 in the
// door's time zone holding the time of day, start <= HHmm <= end, and
// today's weekday, Monday first; a slot over midnight never does), and the
// card must have an Employee row whose EnableDate and DisableDate admit
// today. The dates are read as the rule reads them (Module1::CardDate,
// cardrights::dateBar: days only; a date that names no day refuses the
// card, and goes to the error log).
OnlineDecision DecideOnline(const QString& doorNo, const QString& card, const QString& statusText,
                            const QDateTime& now);

// Answers the controller of doorNo on the link: the open-door frame when
// DecideOnline opens, else ACK "NG" + address; one frame, 1000 ms, the reply
// not judged. An unknown door gets nothing (a line in the error log); a
// failure while deciding answers "NG" and goes to the error hook. After an
// answer to a known employee with valid dates the link thread rests one
// second. True when the door was opened.
bool OnlineAnswer(JobContext& ctx, const QString& doorNo, const QString& card, const QString& statusText);

} // namespace Module1
} // namespace gm
