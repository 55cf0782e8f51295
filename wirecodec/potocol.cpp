/*
 * Turns text arguments into command frames, each a control byte, two command letters and then the
 * fields in a fixed order. Each public method starts its frame with lead() and passes its
 * arguments through Fn, Code or Raw, which check the text and return the bytes to append. A bad
 * argument throws FrameArgumentError, so the caller gets a whole frame or none. Apart from the two
 * short DO frames, a frame ends in 'G' and CR LF. The only shared state is an atomic count of
 * living objects, which the constructor and destructor keep.
 */
#include "wirecodec/potocol.h"

namespace kva::wire {
namespace {

constexpr char ENQ = 0x05, ACK = 0x06, BEL = 0x07, BS = 0x08, HT = 0x09, DC2 = 0x12, DC3 = 0x13;
constexpr char CRLF[] = "\r\n";

// Empty text is refused here, so padded() gets at least one digit from its callers.
bool allDigits(QStringView s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false; // ASCII only: no other scripts' digits
    return true;
}

// The digits of a decimal number without its leading zeros, at least `width`
// wide. Works on the digits themselves, so no length overflows.
QByteArray padded(QStringView digits, int width) {
    // The loop stops before the last digit, so "000" still leaves "0". With width 2, "007" becomes
    // "07"; with width 4, "12345" keeps all five digits, as the width is only a minimum.
    qsizetype first = 0;
    while (first < digits.size() - 1 && digits[first] == u'0') ++first;
    QByteArray out = digits.mid(first).toLatin1();
    if (out.size() < width) out.prepend(QByteArray(width - out.size(), '0'));
    return out;
}

// Fn: a decimal field of at least `width` digits.
QByteArray Fn(const char* method, const char* param, const QString& value, int width) {
    const QStringView s = QStringView(value).trimmed();
    // A sign or a decimal point is no digit, so "-1" and "1.5" are refused, while " 1 " passes
    // because the spaces were trimmed first.
    if (!allDigits(s)) throw FrameArgumentError(method, param, value, "a decimal number");
    return padded(s, width);
}

// A field that takes a decimal number or a code of four-bit characters
// ("0".."9", ":".."?"); the console builds its zone and weekday masks that way.
QByteArray Code(const char* method, const char* param, const QString& value, int width) {
    const QStringView s = QStringView(value).trimmed();
    // Plain digits are taken as a number first, so "003" at width 2 shrinks to "03". A text with a
    // code character keeps its leading zeros: "00?" stays as it is, and "?" becomes "0?".
    if (allDigits(s)) return padded(s, width);
    bool nibbles = !s.isEmpty();
    // The range from '0' to '?' is sixteen consecutive characters, so the low four bits hold the
    // value: ':' is 10 and '?' is 15.
    for (QChar c : s)
        if (c < u'0' || c > u'?') nibbles = false;
    if (!nibbles) throw FrameArgumentError(method, param, value, "a decimal number or a four-bit character code");
    QByteArray out = s.toLatin1();
    if (out.size() < width) out.prepend(QByteArray(width - out.size(), '0'));
    return out;
}

// A field written as given; it must be representable one byte per character.
// Control bytes are refused: the link writes the frame unchanged, so a CR LF
// inside an address would end this frame there and start another (a memory
// clear, say) from the rest. The four-bit codes ("0".."9", ":".."?") lie above
// them and pass.
QByteArray Raw(const char* method, const char* param, const QString& value) {
    // Nothing is trimmed or padded here, and an empty value gives an empty field. The upper limit
    // matters because toLatin1() cannot represent characters above 0xFF.
    for (QChar c : value) {
        if (c.unicode() > 0xFF) throw FrameArgumentError(method, param, value, "single-byte (Latin-1) text");
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            throw FrameArgumentError(method, param, value, "text without control characters");
    }
    return value.toLatin1();
}

QByteArray lead(char byte, const char* command) {
    QByteArray f(1, byte);
    f += command;
    return f;
}

} // namespace

// Atomic, because objects may be created and deleted on different threads, and a lost update would
// make DllCanUnloadNow answer wrongly.
std::atomic<int> Potocol::live_{0};

Potocol::Potocol() { live_.fetch_add(1); }
Potocol::~Potocol() { live_.fetch_sub(1); }
int Potocol::liveObjects() { return live_.load(); }

// The first two characters of sDate and the next two go on either side of '0' and Num. With aa
// "01", sDate "1225" and Num "1", the text after BEL is "HM01120125G". The whole date is checked,
// but characters after the fourth are not sent.
QByteArray Potocol::SetHoliday(const QString& aa, const QString& sDate, const QString& Num) const {
    const QByteArray date = Raw("SetHoliday", "sDate", sDate);
    QByteArray f = lead(BEL, "HM");
    f += Raw("SetHoliday", "aa", aa);
    f += date.left(2);
    f += '0';
    f += Raw("SetHoliday", "Num", Num);
    f += date.mid(2, 2);
    f += 'G';
    return f + CRLF;
}

// The frame order differs from the parameter order: pppp goes last, after zz and st. With aa "1",
// cccc "12", pppp "1234", zz "3" and st "0", the text after BS is "PM01001203001234G".
QByteArray Potocol::PmCommand(const QString& aa, const QString& cccc, const QString& pppp, const QString& zz,
                              const QString& st) const {
    QByteArray f = lead(BS, "PM");
    f += Fn("PmCommand", "aa", aa, 2);
    f += Fn("PmCommand", "cccc", cccc, 4);
    f += Code("PmCommand", "zz", zz, 2);
    f += Fn("PmCommand", "st", st, 2);
    f += Fn("PmCommand", "pppp", pppp, 4);
    f += 'G';
    return f + CRLF;
}

// Differs from PmCommand in the lead byte and in cccc, which is written as given: "12" stays "12"
// here but becomes "0012" there.
QByteArray Potocol::PmCommandOver(const QString& aa, const QString& cccc, const QString& pppp, const QString& zz,
                                  const QString& st) const {
    QByteArray f = lead(DC2, "PM");
    f += Fn("PmCommandOver", "aa", aa, 2);
    f += Raw("PmCommandOver", "cccc", cccc);
    f += Code("PmCommandOver", "zz", zz, 2);
    f += Fn("PmCommandOver", "st", st, 2);
    f += Fn("PmCommandOver", "pppp", pppp, 4);
    f += 'G';
    return f + CRLF;
}

// Like OpenDoor, this frame ends right after the address, without 'G' or CR LF; "7" gives ENQ and
// "DO07".
QByteArray Potocol::ReceiverData(const QString& aa) const {
    return lead(ENQ, "DO") + Fn("ReceiverData", "aa", aa, 2);
}

QByteArray Potocol::OpenDoor(const QString& aa) const {
    return lead(ACK, "DO") + Fn("OpenDoor", "aa", aa, 2);
}

namespace {
// Shared by clock and BroadCast, which differ only in the command letters. The method name is
// passed along so that an error names the public method called. With aa "01", w "1", hh "9" and mm
// "5", clock sends "WS01100905G" after BEL.
QByteArray weekTime(const char* method, const char* command, const QString& aa, const QString& w,
                    const QString& hh, const QString& mm) {
    QByteArray f = lead(BEL, command);
    f += Raw(method, "aa", aa);
    f += Raw(method, "w", w);
    f += '0';
    f += Fn(method, "hh", hh, 2);
    f += Fn(method, "mm", mm, 2);
    f += 'G';
    return f + CRLF;
}
} // namespace

QByteArray Potocol::clock(const QString& aa, const QString& w, const QString& hh, const QString& mm) const {
    return weekTime("clock", "WS", aa, w, hh, mm);
}

QByteArray Potocol::BroadCast(const QString& aa, const QString& w, const QString& hh, const QString& mm) const {
    return weekTime("BroadCast", "WP", aa, w, hh, mm);
}

QByteArray Potocol::DateAdjust(const QString& aa, const QString& yy, const QString& mm, const QString& dd) const {
    QByteArray f = lead(BEL, "YS");
    f += Fn("DateAdjust", "aa", aa, 2);
    f += Fn("DateAdjust", "yy", yy, 2);
    f += Fn("DateAdjust", "mm", mm, 2);
    f += Fn("DateAdjust", "dd", dd, 2);
    f += 'G';
    return f + CRLF;
}

// Uses the same lead as FunctionCode, but fixes the start of the code as "FC0" and adds n
// unpadded: aa "1" and n "3" give "FE01FC03G".
QByteArray Potocol::DutyCode(const QString& aa, const QString& n) const {
    QByteArray f = lead(HT, "FE");
    f += Fn("DutyCode", "aa", aa, 2);
    f += "FC0";
    f += Raw("DutyCode", "n", n);
    f += 'G';
    return f + CRLF;
}

// The parameter Code hides the helper function of that name, so the helper cannot be called by its
// plain name in this body.
QByteArray Potocol::FunctionCode(const QString& aa, const QString& Code) const {
    QByteArray f = lead(HT, "FE");
    f += Fn("FunctionCode", "aa", aa, 2);
    f += Fn("FunctionCode", "Code", Code, 4);
    f += 'G';
    return f + CRLF;
}

QByteArray Potocol::BufferCounter(const QString& aa, const QString& Counter) const {
    QByteArray f = lead(BEL, "BC");
    f += Fn("BufferCounter", "aa", aa, 2);
    f += 'R';
    f += Fn("BufferCounter", "Counter", Counter, 4);
    f += 'G';
    return f + CRLF;
}

QByteArray Potocol::Inquiry(const QString& aa, const QString& cccc) const {
    QByteArray f = lead(HT, "PI");
    f += Fn("Inquiry", "aa", aa, 2);
    f += Fn("Inquiry", "cccc", cccc, 4);
    f += 'G';
    return f + CRLF;
}

// Times are digits without a separator: "800" becomes "0800", while "8:00" is refused. Weekly goes
// through Code, so it may also be a mask such as "7?".
QByteArray Potocol::TimeZone(const QString& aa, const QString& group, const QString& StartTime,
                             const QString& EndTime, const QString& Weekly) const {
    QByteArray f = lead(DC2, "ZM");
    f += Fn("TimeZone", "aa", aa, 2);
    f += "00";
    f += Fn("TimeZone", "group", group, 2);
    f += Fn("TimeZone", "StartTime", StartTime, 4);
    f += Fn("TimeZone", "EndTime", EndTime, 4);
    f += Code("TimeZone", "Weekly", Weekly, 2);
    f += "1100G";
    return f + CRLF;
}

QByteArray Potocol::InquiryTimeZone(const QString& aa, const QString& group) const {
    QByteArray f = lead(HT, "ZI");
    f += Fn("InquiryTimeZone", "aa", aa, 2);
    f += "00";
    f += Fn("InquiryTimeZone", "group", group, 2);
    f += 'G';
    return f + CRLF;
}

// FloorString is padded as text, so its 16 digits never pass through an integer type. Fn accepts
// decimal digits only, so the characters ':' to '?' are refused here.
QByteArray Potocol::Floor(const QString& aa, const QString& group, const QString& FloorString) const {
    QByteArray f = lead(DC3, "VM");
    f += Fn("Floor", "aa", aa, 2);
    f += "00";
    f += Fn("Floor", "group", group, 2);
    f += "9999";
    f += Fn("Floor", "FloorString", FloorString, 16);
    f += 'G';
    return f + CRLF;
}

} // namespace kva::wire
