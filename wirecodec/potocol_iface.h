#pragma once
// The interface of Wirecodec's class Potocol, shared by the library and its
// users. A user never links Wirecodec: it creates the object through the class
// registry and calls it through this table of virtual methods.
//
//   void* p = nullptr;
//   kva::com::createInstance(kva::wire::CLSID_Potocol, kva::wire::IID_IPotocol, &p);
//   std::unique_ptr<kva::wire::IPotocol> codec(static_cast<kva::wire::IPotocol*>(p));
//
// Every method returns one controller command frame as bytes (control bytes,
// then Latin-1 text), ready for the link to write unchanged. Nothing is kept
// between calls, so one object serves every thread.
//
// Fields are of three kinds:
// - decimal fields are written with at least their width in digits, padded on
//   the left with "0" and never cut ("5" -> "05", "123" -> "0123",
//   "12345" -> "12345"); the text must be a decimal number: ASCII digits only,
//   blanks around it ignored; no sign, fraction or exponent;
// - code fields (the zone of a person frame, the weekday mask of a time zone)
//   also take the four-bit character code "0".."9", ":".."?" that the
//   console's masks are made of: such a code goes in unchanged, padded on the
//   left with "0" to the width;
// - unchanged fields go in as given; every character must fit in one byte
//   (Latin-1) and none may be a control character (codes below 0x20 and
//   0x7F), which could end the frame early or start another.
// An argument that breaks its field's rule is refused with FrameArgumentError;
// no frame is returned.
#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <string>

namespace kva::wire {

// Identifiers of the class and of its interface, and the class's
// programmatic identifier. A changed interface must get a new IID.
inline constexpr char CLSID_Potocol[] = "{0300a4bf-b9de-42a7-bf2e-7aa928ef03d9}";
inline constexpr char IID_IPotocol[] = "{457ef9ac-747b-4f34-8452-ca0b1dbb5729}";
inline constexpr char ProgID_Potocol[] = "Wirecodec.Potocol";

// Thrown by a method for an argument its field cannot take. Visible across
// the library boundary, so callers can catch it by this type (or as
// std::invalid_argument).
class __attribute__((visibility("default"))) FrameArgumentError : public std::invalid_argument {
public:
    FrameArgumentError(const char* method, const char* parameter, const QString& value, const char* rule)
        : std::invalid_argument(text(method, parameter, value, rule)), method_(method),
          parameter_(parameter), value_(value) {}
    const std::string& method() const { return method_; }
    const std::string& parameter() const { return parameter_; }
    const QString& value() const { return value_; }

private:
    static std::string text(const char* method, const char* parameter, const QString& value, const char* rule) {
        return std::string("Potocol.") + method + ": argument " + parameter + " \"" + shown(value) +
               "\" is not " + rule;
    }
    // The value as the message quotes it: control characters as "<hh>", so a
    // refused CR LF does not break the log line that reports it.
    static std::string shown(const QString& value) {
        QString out;
        for (QChar c : value) {
            const char16_t u = c.unicode();
            if (u < 0x20 || u == 0x7F)
                out += QStringLiteral("<%1>").arg(int(u), 2, 16, QChar('0')).toUpper();
            else
                out += c;
        }
        return out.toStdString();
    }

    std::string method_, parameter_;
    QString value_;
};

// The default interface of Potocol. The order of the methods is the order of
// the class's method table. Parameter names are those of the class.
class IPotocol {
public:
    virtual ~IPotocol() = default;

    // BEL "HM" aa, sDate chars 1-2, "0", Num, sDate chars 3-4, "G" CR LF.
    // aa and Num unchanged; a shorter sDate gives shorter pieces.
    virtual QByteArray SetHoliday(const QString& aa, const QString& sDate, const QString& Num) const = 0;
    // BS "PM" F2(aa) F4(cccc) F2(zz) F2(st) F4(pppp) "G" CR LF; zz is a code field.
    virtual QByteArray PmCommand(const QString& aa, const QString& cccc, const QString& pppp,
                                 const QString& zz, const QString& st) const = 0;
    // DC2 "PM" F2(aa) cccc F2(zz) F2(st) F4(pppp) "G" CR LF; cccc unchanged.
    virtual QByteArray PmCommandOver(const QString& aa, const QString& cccc, const QString& pppp,
                                     const QString& zz, const QString& st) const = 0;
    // ENQ "DO" F2(aa); no trailer.
    virtual QByteArray ReceiverData(const QString& aa) const = 0;
    // ACK "DO" F2(aa); no trailer.
    virtual QByteArray OpenDoor(const QString& aa) const = 0;
    // BEL "WS" aa w "0" F2(hh) F2(mm) "G" CR LF; aa and w unchanged.
    virtual QByteArray clock(const QString& aa, const QString& w, const QString& hh,
                             const QString& mm) const = 0;
    // BEL "WP" aa w "0" F2(hh) F2(mm) "G" CR LF; aa and w unchanged.
    virtual QByteArray BroadCast(const QString& aa, const QString& w, const QString& hh,
                                 const QString& mm) const = 0;
    // BEL "YS" F2(aa) F2(yy) F2(mm) F2(dd) "G" CR LF.
    virtual QByteArray DateAdjust(const QString& aa, const QString& yy, const QString& mm,
                                  const QString& dd) const = 0;
    // HT "FE" F2(aa) "FC0" n "G" CR LF; n unchanged.
    virtual QByteArray DutyCode(const QString& aa, const QString& n) const = 0;
    // HT "FE" F2(aa) F4(Code) "G" CR LF.
    virtual QByteArray FunctionCode(const QString& aa, const QString& Code) const = 0;
    // BEL "BC" F2(aa) "R" F4(Counter) "G" CR LF.
    virtual QByteArray BufferCounter(const QString& aa, const QString& Counter) const = 0;
    // HT "PI" F2(aa) F4(cccc) "G" CR LF.
    virtual QByteArray Inquiry(const QString& aa, const QString& cccc) const = 0;
    // DC2 "ZM" F2(aa) "00" F2(group) F4(StartTime) F4(EndTime) F2(Weekly) "1100G" CR LF;
    // Weekly is a code field.
    virtual QByteArray TimeZone(const QString& aa, const QString& group, const QString& StartTime,
                                const QString& EndTime, const QString& Weekly) const = 0;
    // HT "ZI" F2(aa) "00" F2(group) "G" CR LF.
    virtual QByteArray InquiryTimeZone(const QString& aa, const QString& group) const = 0;
    // DC3 "VM" F2(aa) "00" F2(group) "9999" F16(FloorString) "G" CR LF.
    virtual QByteArray Floor(const QString& aa, const QString& group, const QString& FloorString) const = 0;
};

} // namespace kva::wire
