#pragma once
// What a person's upload needs whichever frame carries it (the person frame
// or an elevator's floor rights): the settings read once per job, the words
// of its rows, and the refusal of a door without a usable card length.
#include <QString>

namespace gm {

struct JobContext;

namespace ViewJobs {

// Words of our own for the person uploads.
inline constexpr int kWordNotThisModel = 1985;   // a model without a person frame
inline constexpr int kWordNoAddress = 1986;      // a controller without an address
inline constexpr int kWordNoGroupRights = 1987;  // %1 the group: no rights row at this controller
inline constexpr int kWordNotEmployee = 1988;    // a listed person who is no longer an employee
inline constexpr int kWordNoCardLength = 1989;   // %1 the door's card digits as stored: no card field from them
QString personWord(int n);

// A person frame needs a card number cut to the door's card length; without
// one (`cardDigits` as stored) nothing is sent: a red row (`event`), a line
// in the error log, and the person listed for the retry, which succeeds once
// the door has its card length.
void RefuseCardDigits(JobContext& ctx, const QString& event, const QString& doorNo, const QString& id,
                      const QString& cardDigits, const char* place);

// What the uploads read of the settings, once per job.
struct PersonEnv {
    QString codePage;    // the site's legacy code page (names)
    QString defaultPin;  // for a person without a PIN
    static PersonEnv fromSettings();
};

// What the windows leave for the person words, taken when the job is submitted.

} // namespace ViewJobs
} // namespace gm
