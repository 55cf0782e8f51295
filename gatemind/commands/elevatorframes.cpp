/*
 * Builds the bytes sent to elevator controllers and the floor codes inside them, each function
 * working from its arguments alone. Floor flags take one path: packFloors hands pack four at a
 * time, and both the upload code and the hand-release mask come out of it. FloorGroupFrame cuts
 * the code that FloorUploadCode lays out, so those two must change together. ElevatorPersonFrame
 * asks ElevatorPersonNeedsDate which layout to build.
 */
#include "gatemind/commands/elevatorframes.h"

#include "gatemind/core/conversions.h"

namespace gm::ViewJobs {

namespace {

// The leading byte varies with the frame: BS for a person at a six-digit door, DC2 for a person
// without a date, DC4 for a person with one and for a hand release, DC3 for a floor group.
constexpr char BS = 0x08, DC2 = 0x12, DC3 = 0x13, DC4 = 0x14;

QString bit(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// Four flags as one code character, the first worth 8.
QString pack(bool a, bool b, bool c, bool d) { return Module1::BinToChar(bit(a) + bit(b) + bit(c) + bit(d)); }

// Floors 1..96 from a flag per floor, four to a character.
QString packFloors(const std::array<bool, kFloorCount>& floors) {
    QString out;
    for (int k = 0; k < kFloorCount / 4; ++k)
        out += pack(floors[size_t(4 * k)], floors[size_t(4 * k + 1)], floors[size_t(4 * k + 2)],
                    floors[size_t(4 * k + 3)]);
    return out;
}

QByteArray latin(const QString& s) { return s.toLatin1(); }

} // namespace

QString FloorAccess(const FloorBoxes& boxes) {
    QString out;
    out.reserve(kFloorBoxCount);
    for (bool b : boxes) out += bit(b);
    return out;
}

FloorBoxes FloorBoxesOf(const QString& access) {
    FloorBoxes boxes{};
    for (int i = 0; i < kFloorBoxCount && i < access.size(); ++i) boxes[size_t(i)] = access.at(i) == QLatin1Char('1');
    return boxes;
}

QString FloorUploadCode(const FloorBoxes& boxes) {
    auto time = [&](int n) { return boxes[size_t(kFloorCount + n - 1)]; };
    std::array<bool, kFloorCount> floors{};
    std::copy_n(boxes.begin(), kFloorCount, floors.begin());
    // Two time characters, the two of "99" and sixteen floor characters make 20, so the left(20)
    // in FloorGroupFrame ends exactly after floor 64. Widening or moving a part shifts that cut.
    return pack(time(8), time(7), time(6), time(5)) + pack(time(4), time(3), time(2), time(1)) +
           QStringLiteral("99") + packFloors(floors);
}

QString NewFloorGroupId(const QStringList& idsInOrder) {
    auto advance = [](int c) { return c == 38 ? c + 2 : c + 1; };
    int c = 0;
    bool found = false;
    // Counts along with the stored IDs and stops at the first mismatch, which is why they must
    // come sorted. With 01, 02, 04 the count is 3 when 04 is met, giving "03"; an empty list gives
    // "01".
    for (const QString& id : idsInOrder) {
        c = advance(c);
        if (id.trimmed().toInt() != c) {
            found = true;
            break;
        }
    }
    if (!found) c = advance(c);
    if (c > 99) return {};
    return QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0'));
}

bool HasNinetySixFloors(const QString& ruzividu) { return ruzividu.mid(8, 1) == QLatin1String("4"); }

QChar ElevatorLimitChar(bool limits, int readerType) {
    if (!limits) return QLatin1Char('0');
    return readerType == 8 || readerType == 9 || readerType == 12 ? QLatin1Char('0') : QLatin1Char('9');
}

QString ValidityField(const QDate& date) {
    const QDate last(2099, 12, 31);
    // An invalid date sorts below the valid ones, so the comparison alone would let it through.
    // Without the cap, 2100 would be written as year "00".
    const QDate sent = !date.isValid() || date > last ? last : date;
    return QStringLiteral("00") + sent.toString(QStringLiteral("yyMMdd"));
}

bool ElevatorPersonNeedsDate(const ElevatorPersonValues& v) {
    if (v.cardDigits == 6) return false;
    const bool none = v.floorGroup == QLatin1String("00") || v.floorGroup == QLatin1String("99");
    if (none) return v.dateFlag;
    return v.dateFlag || v.readerType == 8 || v.readerType == 9 || v.readerType == 12;
}

QByteArray ElevatorPersonFrame(const ElevatorPersonValues& v) {
    // Done before the test below, so "00" and "99" both send rights "00". Group "05" with limits
    // gives "19" at type 4 but "10" at type 8.
    const QString group = v.floorGroup == QLatin1String("00") ? QStringLiteral("99") : v.floorGroup;
    const bool noFloors = group == QLatin1String("99");
    const QString rights = noFloors ? QStringLiteral("00") : QStringLiteral("1") + ElevatorLimitChar(v.limits, v.readerType);
    const QByteArray head = "PM" + latin(v.address);
    if (v.cardDigits == 6)
        return QByteArray(1, BS) + head + latin(v.card.mid(2, 4) + group + rights + v.pin) + "G\r\n";
    if (ElevatorPersonNeedsDate(v))
        return QByteArray(1, DC4) + head + latin(v.card + group + rights + v.pin + ValidityField(v.disableDate)) +
               "12345678GGGGGGGGGG\r\n";
    return QByteArray(1, DC2) + head + latin(v.card + group + rights + v.pin) + "G\r\n";
}

QByteArray FloorGroupFrame(const QString& address, const QString& id, const QString& uploadCode, int readerType,
                           const QString& ruzividu) {
    QString code;
    if (readerType == 4) code = uploadCode.left(20);
    else if (readerType == 8 || readerType == 9) code = HasNinetySixFloors(ruzividu) ? uploadCode : uploadCode.left(20);
    else return {};
    return QByteArray(1, DC3) + "VM" + latin(address) + "00" + latin(id) + latin(code) + "GGGGGGGGGGG\r\n";
}

QString FloorReleaseMask(int floor, bool ninetySix) {
    std::array<bool, kFloorCount> floors{};
    // Floor 6 sets index 5, the second flag of the second character, worth 4. A number outside 1
    // to 96 leaves the mask clear.
    if (floor >= 1 && floor <= kFloorCount) floors[size_t(floor - 1)] = true;
    return packFloors(floors).left(ninetySix ? 24 : 16);
}

QByteArray FloorReleaseFrame(const QString& address, int floor, const QString& ruzividu) {
    return QByteArray(1, DC4) + "VM" + latin(address) + "AAAA0010" +
           latin(FloorReleaseMask(floor, HasNinetySixFloors(ruzividu))) + "GGGGGGGGGGG\r\n";
}

} // namespace gm::ViewJobs
