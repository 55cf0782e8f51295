/*
 * Turns plain person and group values into controller frames and reads the replies.
 * ChoosePersonForm picks a form and a status from the rule table; PersonFrame then builds the
 * bytes, through the codec for the frame library's forms and field by field from a layout table
 * for the others. RunSendRule repeats the sending through callbacks, and JudgePersonReply reads
 * the last reply; its Inquire result leads on to InquiryFrame and JudgeInquiryReply. The rule
 * tables are read top down and the first fit wins, so the order of their rows matters. The tables
 * are constant, and no state is kept between calls.
 */
#include "gatemind/commands/personframes.h"

#include "common/codepage.h"
#include "gatemind/core/conversions.h"
#include "wirecodec/potocol_iface.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace gm::ViewJobs {

using Module1::ZeroPad;

namespace {

constexpr char ACK = 0x06, DC3 = 0x13, DC4 = 0x14, HT = 0x09;

// ---- the card field, by card digits
struct CardRule {
    // An initializer_list does not own its elements. They live as long as the table row they
    // initialise, so such rows belong in static tables and not in values built and returned at run
    // time.
    std::initializer_list<int> digits;
    QString (*cut)(const QString& id);
};
// For card "0012345678", 6 digits give "5678", 8 or 10 give "12345678", and 11 gives "0123456780":
// the first character is dropped and "0" put at the end.
const CardRule kCardRules[] = {
    {{6}, [](const QString& id) { return id.right(4); }},
    {{4}, [](const QString& id) { return ZeroPad(id, 4); }},
    {{8, 10}, [](const QString& id) { return id.right(8); }},
    {{11}, [](const QString& id) { return id.mid(1, 9) + QStringLiteral("0"); }},
};

// Both CardField and KnownCardDigits ask here, so they cannot disagree about which settings exist.
// The pointer leads into the static table and stays valid.
const CardRule* cardRuleOf(int cardDigits) {
    for (const CardRule& r : kCardRules)
        for (int d : r.digits)
            if (d == cardDigits) return &r;
    return nullptr;
}

// ---- the form, by reader type, card digits and the person and door at hand
enum class Digits { Four, Six, Other };
// Unknown lengths land in Other together with 8, 10 and 11, so a form being chosen does not prove
// that the card length is usable; KnownCardDigits tells that.
Digits digitsColumn(int cardDigits) {
    if (cardDigits == 4) return Digits::Four;
    if (cardDigits == 6) return Digits::Six;
    return Digits::Other;
}

enum class When { Always, Mode, NoMode, ShowName, Validity, ShowEmpId };

struct FormRule {
    std::initializer_list<int> types;
    std::initializer_list<Digits> digits;  // empty: every column
    When when;
    FormChoice choice;
};

using F = PersonForm;
using S = PersonStatus;
// Tried in order; the first rule that fits decides.
const FormRule kFormRules[] = {
    {{1, 2, 4, 5, 6}, {Digits::Four}, When::Always, {F::PmCommand, S::LegalLimits}},
    {{2}, {Digits::Six}, When::Mode, {F::PmCommand, S::Mode}},
    {{1, 2, 4, 5, 6}, {Digits::Six}, When::Always, {F::PmCommand, S::LegalLimits}},
    {{2}, {Digits::Other}, When::Mode, {F::PmCommandOver, S::Mode}},
    {{2}, {Digits::Other}, When::ShowName, {F::F2, S::None}},
    {{4}, {Digits::Other}, When::Validity, {F::F4a, S::None}},
    {{4}, {Digits::Other}, When::ShowEmpId, {F::F4b, S::None}},
    {{4}, {Digits::Other}, When::Always, {F::PmCommandOver, S::LegalLimits}},
    {{1, 2, 5, 6}, {Digits::Other}, When::NoMode, {F::PmCommandOver, S::LegalLimits}},
    {{1, 5, 6}, {Digits::Other}, When::Mode, {F::PmCommandOver, S::Mode39}},
    {{3}, {}, When::Always, {F::F3, S::None}},
    {{8, 9, 13}, {}, When::Always, {F::ByGroup, S::None}},
    {{10}, {}, When::Always, {F::F10, S::None}},
    {{12}, {}, When::Always, {F::F12, S::None}},
};

// Character k of the option string, counted from 1. Past the end the result is empty, which
// differs from "1", so a short string reads as option off: "01" has option 2 on and option 5 off.
QString ruz(const QString& ruzividu, int k) {
    const QString r = ruzividu.isEmpty() ? QStringLiteral("000000000") : ruzividu;
    return k <= r.size() ? r.mid(k - 1, 1) : QString();
}

// ---- the own frames, field by field
enum class Field {
    Address,
    Zeros8,       // "00000000"
    Card,
    Zone,
    Group2,       // the group left-filled with "0" to two digits
    Legal,
    Limits,
    Pin,
    ShortName,    // F2's name
    ShortDate,    // "yyMMdd00"
    Filler8,      // "12345678"
    EmpId8,       // the employee number, 8 characters
    Name8,        // the name, 8 characters
    EmpIdZero8,   // the employee number left-filled with "0" to 8
    LcdName,      // type 12's 8-column name
    StatusChar,   // anti-passback, "0", "0", legal as one four-bit character
    AllowCell,    // "6666" allowed, "7777" not
    GroupDate,    // the group form's date or number
    GroupName,    // the group form's name
};

// The frame is the lead byte, the command, the fields in list order and the trailer, with no
// separators. The order of the list is therefore the order on the line.
struct OwnFrame {
    PersonForm form;
    char lead;
    const char* command;
    std::initializer_list<Field> fields;
    const char* trailer;
};

using FD = Field;
// Every form except None and the two codec forms needs a row here; without one PersonFrame returns
// empty bytes. F10 and ByGroup name the person's group where the other "PM" rows carry the zone.
const OwnFrame kOwnFrames[] = {
    {F::F2, DC4, "PM", {FD::Address, FD::Zeros8, FD::Card, FD::Zone, FD::Legal, FD::Limits, FD::Pin, FD::ShortName},
     "GGGGGG\r\n"},
    {F::F3, ACK, "MM", {FD::Address, FD::AllowCell, FD::Card}, "G"},
    {F::F4a, DC4, "PM",
     {FD::Address, FD::Card, FD::Zone, FD::Legal, FD::Limits, FD::Pin, FD::ShortDate, FD::Filler8},
     "GGGGGGGGGG\r\n"},
    {F::F4b, DC4, "PM", {FD::Address, FD::Card, FD::Zone, FD::Legal, FD::Limits, FD::Pin, FD::EmpId8, FD::Name8},
     "GGGGGGGGGG\r\n"},
    {F::F10, DC3, "PM", {FD::Address, FD::Card, FD::Group2, FD::StatusChar, FD::Limits, FD::Pin, FD::ShortDate},
     "11000000GGGGGGG\r\n"},
    {F::F12, DC4, "PM",
     {FD::Address, FD::Card, FD::Zone, FD::Legal, FD::Limits, FD::Pin, FD::EmpIdZero8, FD::LcdName},
     "GGGGGGGGGG\r\n"},
    {F::ByGroup, DC4, "PM",
     {FD::Address, FD::Card, FD::Group2, FD::Legal, FD::Limits, FD::Pin, FD::GroupDate, FD::GroupName},
     "GGGGGGG\r\n"},
};

// Names and employee numbers are encoded in the site's code page, the other fields as Latin-1. One
// character of a name can thus become two bytes, and the byte length of a frame may vary with the
// name.
QByteArray fieldBytes(Field f, const PersonValues& v) {
    auto ascii = [](const QString& s) { return s.toLatin1(); };
    auto text = [&](const QString& s) { return kva::encodeLegacy(s, v.codePage); };
    switch (f) {
    case FD::Address: return ascii(v.address);
    case FD::Zeros8: return "00000000";
    case FD::Card: return ascii(v.card);
    case FD::Zone: return ascii(v.zone);
    case FD::Group2: return ascii(ZeroPad(v.group, 2));
    case FD::Legal: return ascii(digit(v.legal));
    case FD::Limits: return ascii(digit(v.limits));
    case FD::Pin: return ascii(v.pin);
    case FD::ShortName: return text(ShortNameField(v.name));
    case FD::ShortDate: return ascii(ShortDateField(v.endDate));
    case FD::Filler8: return "12345678";
    case FD::EmpId8: return text(Text8(v.empId));
    case FD::Name8: return text(Text8(v.name));
    case FD::EmpIdZero8: return text(ZeroPad(v.empId, 8));
    case FD::LcdName: return text(LcdNameField(v.name, v.codePage));
    case FD::StatusChar:
        // With anti-passback and legal both on the bits are "1001"; with legal alone they are
        // "0001".
        return ascii(Module1::BinToChar(digit(v.antiPassback) + QStringLiteral("00") + digit(v.legal)));
    case FD::AllowCell: return v.legal ? "6666" : "7777";
    case FD::GroupDate: return ascii(GroupDateField(v.endDate, ruz(v.ruzividu, 2), ruz(v.ruzividu, 5), v.empId));
    case FD::GroupName: return text(GroupNameField(v.name, v.showName, v.codePage));
    }
    return {};
}

// Legal without limits gives "10". Only the codec forms come here, and each of their rules names a
// status, so None never reaches the default branch.
QString statusOf(PersonStatus s, const PersonValues& v) {
    switch (s) {
    case S::Mode: return v.mode;
    case S::Mode39: return v.mode == QLatin1String("19") ? QStringLiteral("39") : v.mode;
    default: return digit(v.legal) + digit(v.limits);
    }
}

// The width of one character in the code page.
int charWidth(char32_t c, const QString& codePage, bool controlsZero) {
    // Must come before the ASCII test, which would count these characters as 1.
    if (controlsZero && c < 16) return 0;
    if (c < 0x80) return 1;
    return kva::encodeLegacy(QString::fromUcs4(&c, 1), codePage).size() >= 2 ? 2 : 1;
}

// The first n characters (not UTF-16 units).
QString firstChars(const QString& s, int n) {
    // Counting UCS-4 values keeps a character outside the basic plane whole; a cut by UTF-16 units
    // could split its surrogate pair.
    const QList<uint> u = s.toUcs4();
    if (u.size() <= n) return s;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(u.constData()), n);
}

int charCount(const QString& s) { return int(s.toUcs4().size()); }

} // namespace

QString CardField(const QString& id, int cardDigits) {
    const CardRule* r = cardRuleOf(cardDigits);
    return r ? r->cut(id) : QString();
}

bool KnownCardDigits(int cardDigits) { return cardRuleOf(cardDigits) != nullptr; }

// Type 2 with 8 card digits shows the order at work: a personal mode gives PmCommandOver with
// Mode, else the show-name flag gives F2, else PmCommandOver with LegalLimits. Type 4 has no rule
// for a mode, so there the mode is ignored. Types without a rule get None.
FormChoice ChoosePersonForm(int readerType, int cardDigits, bool hasMode, bool showName, const QString& ruzividu) {
    const Digits col = digitsColumn(cardDigits);
    for (const FormRule& r : kFormRules) {
        if (std::find(r.types.begin(), r.types.end(), readerType) == r.types.end()) continue;
        if (r.digits.size() && std::find(r.digits.begin(), r.digits.end(), col) == r.digits.end()) continue;
        bool fits = true;
        switch (r.when) {
        case When::Always: break;
        case When::Mode: fits = hasMode; break;
        case When::NoMode: fits = !hasMode; break;
        case When::ShowName: fits = showName; break;
        case When::Validity: fits = ruz(ruzividu, 2) == QLatin1String("1"); break;
        case When::ShowEmpId: fits = ruz(ruzividu, 5) == QLatin1String("1"); break;
        }
        if (fits) return r.choice;
    }
    return {};
}

// Empty bytes mean there is nothing to send: the form is None, or a codec form came without a
// codec. The own forms never touch the codec, so a null one is fine for them.
BuiltFrame PersonFrame(const FormChoice& choice, const PersonValues& v, const kva::wire::IPotocol* codec) {
    BuiltFrame out;
    if (choice.form == F::None) return out;
    if (choice.form == F::PmCommand || choice.form == F::PmCommandOver) {
        if (!codec) return out;
        const QString status = statusOf(choice.status, v);
        // The link masks the PIN of these forms by their fixed layout.
        out.bytes = choice.form == F::PmCommand ? codec->PmCommand(v.address, v.card, v.pin, v.zone, status)
                                                : codec->PmCommandOver(v.address, v.card, v.pin, v.zone, status);
        return out;
    }
    for (const OwnFrame& o : kOwnFrames) {
        if (o.form != choice.form) continue;
        out.bytes = QByteArray(1, o.lead) + o.command;
        for (Field f : o.fields) {
            const QByteArray b = fieldBytes(f, v);
            // The span is taken before the PIN is appended, while the size still equals its
            // offset. In F4a with a 3-character address, 8-character card and 2-character zone the
            // PIN starts at 1+2+3+8+2+1+1 = 18. Offsets count encoded bytes, not characters.
            if (f == FD::Pin) out.pin.append(TraceSpan{int(out.bytes.size()), int(b.size())});
            out.bytes += b;
        }
        out.bytes += o.trailer;
        return out;
    }
    return out;
}

int DisplayWidth(const QString& text, const QString& codePage, bool controlsZero) {
    int w = 0;
    for (uint c : text.toUcs4()) w += charWidth(char32_t(c), codePage, controlsZero);
    return w;
}

QString GroupNameField(const QString& name, int showName, const QString& codePage) {
    if (showName != 1) return QStringLiteral("12345678");
    QString n = name.trimmed();
    int w = DisplayWidth(n, codePage, true);
    if (w > 8) {
        n = firstChars(n, 8);
        // Set by hand so that the cut name leaves through the 8-column branch; the padding below
        // must not be given a negative count.
        w = 8;
    }
    // "abcdefg" becomes " abcdefg", while "abc" gets five blanks after it.
    if (w == 7) return QLatin1Char(' ') + n;
    if (w == 8) return n;
    return n + QString(8 - w, QLatin1Char(' '));
}

// Unlike GroupNameField it keeps outer blanks and counts control characters as one column. The
// early return keeps the fill count from going below zero.
QString LcdNameField(const QString& name, const QString& codePage) {
    const int w = DisplayWidth(name, codePage, false);
    if (w > 8) return firstChars(name, 8);
    return name + QString(8 - w, QLatin1Char(' '));
}

// "Li" is two short of four and gets four blanks. The length is measured on the trimmed name but
// the blanks follow the untrimmed one, and a name of four or more characters passes uncut.
QString ShortNameField(const QString& name) {
    const int len = charCount(name.trimmed());
    return len < 4 ? name + QString(2 * (4 - len), QLatin1Char(' ')) : name;
}

// Counts characters, not display columns, so names in two-byte characters fill more than 8 bytes.
QString Text8(const QString& text) {
    const int n = charCount(text);
    return n >= 8 ? firstChars(text, 8) : text + QString(8 - n, QLatin1Char(' '));
}

QString ShortDateField(const QDate& endDate) {
    // The controllers take the short field for "no end date".
    if (!endDate.isValid()) return QStringLiteral("00");
    return endDate.toString(QStringLiteral("yyMMdd")) + QStringLiteral("00");
}

QString GroupDateField(const QDate& endDate, const QString& validityFlag, const QString& showEmpFlag,
                       const QString& empId) {
    // Tested first because an invalid date formats to an empty string, which would shorten the
    // field. It also means the employee number is sent only for a person with an end date.
    if (!endDate.isValid()) return QStringLiteral("00000000");
    if (validityFlag == QLatin1String("1")) {
        // 2099 / 100 is 20 and keeps its two-digit year; 2100 / 100 is 21 and takes the form
        // without a year. The validity flag wins when both flags are on.
        if (endDate.year() / 100 > 20) return endDate.toString(QStringLiteral("MMdd")) + QStringLiteral("0099");
        return endDate.toString(QStringLiteral("yyMMdd")) + QStringLiteral("00");
    }
    if (showEmpFlag == QLatin1String("1")) return QStringLiteral("00") + ZeroPad(empId, 6);
    return QStringLiteral("00000000");
}

namespace {

enum class ReplyKind { HoldsG, Empty, Other };
enum class LegalIs { Any, Yes, No };

struct VerdictRule {
    ReplyKind reply;
    std::initializer_list<int> types;  // empty: every type
    LegalIs legal;
    PersonReply result;
};
// The row for types 11 and 6 must stand before the general Empty row, or their silence would read
// as NoResponse. Legal matters only for a reply that has content but no "G".
const VerdictRule kVerdictRules[] = {
    {ReplyKind::HoldsG, {}, LegalIs::Any, PersonReply::Succeed},
    {ReplyKind::Empty, {11, 6}, LegalIs::Any, PersonReply::Complete},
    {ReplyKind::Empty, {}, LegalIs::Any, PersonReply::NoResponse},
    {ReplyKind::Other, {}, LegalIs::Yes, PersonReply::Failed},
    {ReplyKind::Other, {}, LegalIs::No, PersonReply::Inquire},
};

} // namespace

PersonReply JudgePersonReply(const QByteArray& reply, int readerType, bool legal) {
    const ReplyKind kind = reply.contains('G') ? ReplyKind::HoldsG : reply.isEmpty() ? ReplyKind::Empty : ReplyKind::Other;
    for (const VerdictRule& r : kVerdictRules) {
        if (r.reply != kind) continue;
        if (r.types.size() && std::find(r.types.begin(), r.types.end(), readerType) == r.types.end()) continue;
        if ((r.legal == LegalIs::Yes && !legal) || (r.legal == LegalIs::No && legal)) continue;
        return r.result;
    }
    // Not reached while the table covers every kind of reply for both values of legal.
    return PersonReply::NoResponse;
}

// Carries the uncut card number, the same text JudgeInquiryReply then looks for in the reply.
QByteArray InquiryFrame(const QString& address, const QString& id) {
    return QByteArray(1, HT) + "PI" + address.toLatin1() + id.toLatin1() + "G\r\n";
}

Verdict JudgeInquiryReply(const QByteArray& reply, const QString& id) {
    if (reply.isEmpty()) return Verdict::NoResponse;
    // An empty number is excluded because contains() finds an empty pattern in any reply, which
    // would turn each answer into Failed.
    if (!id.isEmpty() && reply.contains(id.toLatin1())) return Verdict::Failed;
    return Verdict::Succeed;
}

SendRule PersonSendRule(int readerType) {
    if (readerType == 3 || readerType == 11) return {1, 0, 0};
    return {4, 2000, 7};
}

// In a silent run under the default rule there are 4 sends, a pause and 7 more, 11 in all. Each
// send overwrites the reply, so only the last one decides: a refusal followed by silence at the
// end of the first round still earns the second.
SendOutcome RunSendRule(const SendRule& rule, const std::function<QByteArray()>& send,
                        const std::function<void(qint64)>& pause, const std::function<bool()>& stopped) {
    SendOutcome out;
    auto round = [&](int sends) {
        for (int i = 0; i < sends; ++i) {
            // Checked before a send, so a "G" ends the round without asking for a stop. A reply
            // without "G" does not end it, and the frame goes out again.
            if (out.sends > 0 && out.reply.contains('G')) return;
            if (stopped()) {
                out.stopped = true;
                return;
            }
            out.reply = send();
            ++out.sends;
        }
    };
    round(rule.first);
    // Silence (not a refusal) earns a pause and a second round.
    if (out.stopped || !out.reply.isEmpty() || rule.more <= 0) return out;
    // A stop raised during the pause is noticed before the next send, since the second round asks
    // first.
    pause(rule.pauseMs);
    round(rule.more);
    return out;
}

// A personal mode fills the status field in place of the legal and limits digits, so the same
// codec form answers true with LegalLimits and false with Mode or Mode39.
bool RefusesByLegalDigit(const FormChoice& choice) {
    switch (choice.form) {
    case PersonForm::PmCommand:
    case PersonForm::PmCommandOver: return choice.status == PersonStatus::LegalLimits;
    case PersonForm::F2:
    case PersonForm::F3:
    case PersonForm::F4a:
    case PersonForm::F4b:
    case PersonForm::F12: return true;
    case PersonForm::None:
    case PersonForm::F10:
    case PersonForm::ByGroup: return false;
    }
    return false;
}

// Both loops run downwards so that the higher time stands further left: Time1 and Time8 alone give
// "0001" for the low half and "1000" for the high half.
QString TimeMask(const std::array<bool, 8>& times) {
    QString high, low;
    for (int i = 7; i >= 4; --i) high += digit(times[size_t(i)]);
    for (int i = 3; i >= 0; --i) low += digit(times[size_t(i)]);
    return Module1::BinToChar(high) + Module1::BinToChar(low);
}

// The values "1", "0", "01" and "" give the bits "1010"; an empty value counts as off.
QString DCode(const std::array<QString, 4>& d) {
    QString bits;
    for (const QString& v : d) bits += v.trimmed().endsWith(QLatin1Char('1')) ? QStringLiteral("1") : QStringLiteral("0");
    return Module1::BinToChar(bits);
}

// Only type 10 reads row.legal and D1..D4; for the other types the time mask itself fills the
// legal field. Both branches must yield two characters each for legal and limits, because the
// fields that follow have no separators.
QByteArray GroupRightsFrame(const QString& address, const QString& tgNo, int readerType, const GroupRightRow& row) {
    const QString mask = TimeMask(row.times);
    QString legal, limits;
    if (readerType == 10) {
        const QString d = DCode(row.d);
        legal = row.legal ? d + QStringLiteral("0") : QStringLiteral("00");
        limits = row.limits ? d + QStringLiteral("0") : QStringLiteral("00");
    } else {
        legal = mask;
        limits = row.limits ? QStringLiteral("??") : QStringLiteral("00");
    }
    return QByteArray(1, DC3) + "VM" + address.toLatin1() + "00" + ZeroPad(tgNo, 2).toLatin1() + legal.toLatin1() +
           limits.toLatin1() + mask.repeated(8).toLatin1() + "GGGGGGG\r\n";
}

// "007" becomes "7". Text that is no number, or a number too large for 64 bits, is only trimmed.
QString StoredGroupNumber(const QString& tgNo) {
    bool isNumber = false;
    const qlonglong n = tgNo.trimmed().toLongLong(&isNumber);
    return isNumber ? QString::number(n) : tgNo.trimmed();
}

// "3" becomes "03"; "0" and an empty group both pad to "00" and so go out as "01".
QString GroupToSend(const QString& tgNo) {
    const QString g = ZeroPad(tgNo.trimmed(), 2);
    return g == QLatin1String("00") ? QStringLiteral("01") : g;
}

bool TakesGroupRights(int readerType, bool elevator) {
    // Model 13 sends its persons in the group form of 8 and 9: the group
    // they name decides, so its controller needs that group's rights too.
    return !elevator &&
           (readerType == 8 || readerType == 9 || readerType == 10 || readerType == 12 || readerType == 13);
}

} // namespace gm::ViewJobs
