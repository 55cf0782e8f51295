#pragma once
// The frames of the person uploads and of the group rights, built from plain
// values: which form a controller model and its card length take, the card
// field, each form's fields (a table), the name fields in the site's code
// page, the reading of a reply and the send rule. Nothing here reads the
// database or sends anything.
#include "gatemind/link/linktrace.h"
#include "gatemind/link/linkops.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <array>
#include <functional>

namespace kva::wire {
class IPotocol;
}

namespace gm::ViewJobs {

// ---- the card field ---------------------------------------------------------

// The card field by the door's card digits: 6 the last four characters of
// the card number, 4 the number left-filled with "0" to four (or its last
// four), 8 and 10 the last eight (all of a shorter one), 11 characters 2 to
// 10 followed by "0"; any other setting gives no card field.
QString CardField(const QString& id, int cardDigits);
// Whether the card digits are one of the settings above.
bool KnownCardDigits(int cardDigits);

// ---- which frame -------------------------------------------------------------

enum class PersonForm {
    None,           // no person frame (types 7 and 11)
    PmCommand,      // the frame library's BS "PM": four-digit card
    PmCommandOver,  // the frame library's DC2 "PM": the card field as it is
    F2,             // type 2 with the name
    F3,             // type 3: memory cells "6666" / "7777"
    F4a,            // type 4 with the validity date
    F4b,            // type 4 with the employee number and name
    F10,            // the multi-reader model
    F12,            // type 12: employee number and the 8-column name
    ByGroup,        // types 8, 9, 13: group, date or number, 8-column name
};

// What the status field of the frame library's forms carries.
enum class PersonStatus {
    None,         // the form has no status field of that kind
    LegalLimits,  // the legal digit and the limits digit
    Mode,         // the personal door mode
    Mode39,       // the personal door mode, "19" sent as "39"
};

struct FormChoice {
    PersonForm form = PersonForm::None;
    PersonStatus status = PersonStatus::None;
    bool operator==(const FormChoice&) const = default;
};

// The form a controller takes for a person: by reader type, card digits,
// whether the person has a personal mode at the door, the door's show-name
// flag and its advanced options (character 2: the validity-date check,
// character 5: show the employee number).
FormChoice ChoosePersonForm(int readerType, int cardDigits, bool hasMode, bool showName, const QString& ruzividu);

// Whether the controller decides by the Legal digit of this form's person
// frame, so that the digit "0" makes it refuse the card: the frame
// library's forms that carry legal and limits, F2, F3, F4a, F4b and F12.
// The group form and the multi-reader model's decide by the rights of the
// group they hold, and a personal mode stands in place of the digit.
bool RefusesByLegalDigit(const FormChoice& choice);

// ---- the frame ---------------------------------------------------------------

// What one person frame is made of.
struct PersonValues {
    QString address;     // Door.Address, as stored
    QString card;        // the card field
    QString pin;         // put in unpadded
    QString zone;        // TGSetting.ZZ ("00" when it has none)
    QString group;       // Encode.TGNo
    bool legal = false;  // TGSetting.Legal; a row without a value gives no right
    bool limits = false;
    bool antiPassback = false;  // TGSetting.AntiMode is 1
    QString mode;        // Person.Mode at the door, "" for none
    QString name;        // Employee.Name as stored
    QString empId;       // Employee.EmpID
    QDate endDate;       // Employee.DisableDate; null when empty
    int showName = 0;    // Door.ShowName (1: the name goes to the display)
    QString ruzividu;    // Door.Ruzividu; "" reads as "000000000"
    QString codePage;    // the site's legacy code page, for names
};

struct BuiltFrame {
    QByteArray bytes;
    TraceMask pin;  // where the PIN stands, kept out of the traces
};

// The frame of that form. The frame library's forms go through `codec`,
// which throws kva::wire::FrameArgumentError for a field it cannot take;
// PersonForm::None gives an empty frame.
BuiltFrame PersonFrame(const FormChoice& choice, const PersonValues& v, const kva::wire::IPotocol* codec);

// The "1"/"0" digit of a yes/no value.
inline QString digit(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// ---- fields --------------------------------------------------------------------

// Display columns of a text in the code page: a character that takes two
// bytes there counts 2, any other 1; with controlsZero a character below 16
// counts 0.
int DisplayWidth(const QString& text, const QString& codePage, bool controlsZero = false);
// The 8-column name of the group form: the trimmed name, cut to its first
// 8 characters when wider than 8 columns, one blank before a 7-column name,
// blanks after a narrower one; "12345678" when showName is not 1.
QString GroupNameField(const QString& name, int showName, const QString& codePage);
// The 8-column name of type 12: the name as stored, cut to its first 8
// characters when wider, else followed by blanks to 8 columns.
QString LcdNameField(const QString& name, const QString& codePage);
// The name of F2: as stored, with 2 blanks for each character its trimmed
// length falls short of 4.
QString ShortNameField(const QString& name);
// Padded with blanks to 8 characters or cut to the first 8.
QString Text8(const QString& text);
// The date field of types 4 and 10: "yyMMdd" and "00"; only "00" without a date.
QString ShortDateField(const QDate& endDate);
// The date field of the group form: without an end date "00000000"; with
// the validity check on, "MMdd" "0099" for years from 2100, else "yyMMdd"
// "00"; else with the employee-number flag on "00" and the number
// left-filled with "0" to six; else "00000000".
QString GroupDateField(const QDate& endDate, const QString& validityFlag, const QString& showEmpFlag,
                       const QString& empId);

// ---- the reply -------------------------------------------------------------------

// How a person upload reads the reply of its last send.
enum class PersonReply { Succeed, Complete, NoResponse, Failed, Inquire };
// A "G" anywhere: Succeed. Nothing: Complete for types 6 and 11, else
// NoResponse. Something without "G": Failed for a legal person, Inquire
// (ask the controller whether it holds the card) otherwise.
PersonReply JudgePersonReply(const QByteArray& reply, int readerType, bool legal);
// HT "PI" address card number "G" CR LF (the whole card number).
QByteArray InquiryFrame(const QString& address, const QString& id);
// The controller still holds the card (its number in the reply): Failed;
// no reply: NoResponse; any other reply: Succeed.
Verdict JudgeInquiryReply(const QByteArray& reply, const QString& id);

// How often a person frame goes out: `first` sends while the reply holds no
// "G"; when the reply is then still empty, a pause and up to `more` sends.
struct SendRule {
    int first = 4;
    qint64 pauseMs = 2000;
    int more = 7;
    bool operator==(const SendRule&) const = default;
};
// Types 3 and 11 one send; the others 4, then 2000 ms and up to 7 more.
SendRule PersonSendRule(int readerType);
struct SendOutcome {
    QByteArray reply;  // of the last send
    int sends = 0;
    bool stopped = false;  // a stop came before a send
};
// Runs the rule; `stopped` is asked before every send.
SendOutcome RunSendRule(const SendRule& rule, const std::function<QByteArray()>& send,
                        const std::function<void(qint64)>& pause, const std::function<bool()>& stopped);

// ---- group rights --------------------------------------------------------------

// A group's TGSetting row at one controller.
struct GroupRightRow {
    std::array<bool, 8> times{};    // Time1..Time8
    bool legal = false;
    bool limits = false;
    std::array<QString, 4> d{};     // D1..D4 (the multi-reader model)
};
// Time8..Time1 as two four-bit characters (Time1 worth 1, Time8 128).
QString TimeMask(const std::array<bool, 8>& times);
// The last character of each of D1..D4 ("1" on, anything else off) as one
// four-bit character, D1 worth 8.
QString DCode(const std::array<QString, 4>& d);
// DC3 "VM" address "00" group, the rights of the model, the time mask eight
// times, "GGGGGGG" CR LF; the group left-filled with "0" to two digits (or
// its last two).
QByteArray GroupRightsFrame(const QString& address, const QString& tgNo, int readerType, const GroupRightRow& row);
// The group as its rows store it: a number without leading zeros ("01" as
// "1"), any other text as it is.
QString StoredGroupNumber(const QString& tgNo);
// The group whose rights a batch sends: two digits, "00" as "01".
QString GroupToSend(const QString& tgNo);
// Whether a controller takes group rights: models 8, 9, 10, 12 and 13 that
// are not elevator controllers.
bool TakesGroupRights(int readerType, bool elevator);

} // namespace gm::ViewJobs
