/*
 * Builds the byte frames for card, holiday, duty, card-block, zone and alarm commands, and checks
 * or splits stored values before they are framed. The functions keep no state and send nothing.
 * The frame builders cut fixed positions out of their input without validating it, so a value that
 * has a planner or checker (PlanHolidays, PlanBlocks, CheckZoneRow, AlarmCells) must pass that
 * first.
 */
#include "gatemind/commands/calendarframes.h"

#include "gatemind/core/conversions.h"

#include <QDate>
#include <map>

namespace gm::ViewJobs {

namespace {

// True for an empty string as well, so callers check the length themselves.
bool flags(const QString& s) {
    for (QChar c : s)
        if (c != '0' && c != '1') return false;
    return true;
}

QByteArray bytes(const QString& s) { return s.toLatin1(); }

// An address stored as one digit goes out with a leading "0", as the frame
// library writes it; a longer one as stored.
QByteArray twoDigitAddress(const QString& address) { return bytes(address.rightJustified(2, u'0')); }

} // namespace

QByteArray CardInquiryFrame(const QString& address, const QString& card, int cardDigits) {
    if (cardDigits == 6) return "\x09" "PI" + bytes(address) + bytes(Module1::ZeroPad(card, 4)) + "G\r\n";
    return "\x08" "PI" + bytes(address) + bytes(Module1::ZeroPad(card, cardDigits)) + "GGGG\r\n";
}

char CardInquiryAnswer(const QByteArray& reply, int cardDigits, int readerType) {
    QByteArray r = reply;
    const qsizetype t = r.indexOf('T');
    if (readerType != 5 && readerType != 6 && t >= 0) r = r.mid(t);
    // Positions count from 1 and depend on the card width and on how the reply begins. For width
    // 8, a reply starting with "T" is read at position 23, one with "0" as its second character at
    // 16, and one with neither at 1.
    int withT = 1, withZero = 1;
    switch (cardDigits) {
    case 4:
    case 6: withT = 19, withZero = 12; break;
    case 8: withT = 23, withZero = 16; break;
    case 10: withT = 25, withZero = 18; break;
    default: break;
    }
    int at = 1;
    if (r.startsWith('T')) at = withT;
    else if (r.size() >= 2 && r.at(1) == '0') at = withZero;
    return at <= r.size() ? r.at(at - 1) : 0;
}

QByteArray DeletionFrame(const QString& address, const QString& card, const QString& pin, int cardDigits) {
    const QByteArray p = bytes(Module1::ZeroPad(pin, 4));
    const QByteArray a = twoDigitAddress(address);
    if (cardDigits == 6) return "\x08" "PM" + a + bytes(card.right(4)) + "0000" + p + "G\r\n";
    return "\x12" "PM" + a + bytes(card) + "0000" + p + "G\r\n";
}

QByteArray HolidayFrame(const QString& address, const QString& mmdd, int counter) {
    return "\x07" "HM" + bytes(address) + bytes(mmdd.left(2)) + "0" + QByteArray::number(counter) +
           bytes(mmdd.mid(2, 2)) + "G\r\n";
}

HolidayPlan PlanHolidays(const QStringList& stored) {
    HolidayPlan plan;
    // The text order of "MMDD" is the date order, and a day stored twice falls together here.
    std::map<QString, QString> days;  // "MMDD" in date order, each once
    for (const QString& s : stored) {
        const QString t = s.trimmed();
        // Any leap year will do: 29 February is a day of some years.
        if (t.size() != 4 || !Module1::AllDigits(t) || !QDate(2000, t.left(2).toInt(), t.right(2).toInt()).isValid()) {
            plan.refused << s;
            continue;
        }
        days.emplace(t, t);
    }
    QString month;
    int counter = 0;
    for (const auto& [mmdd, _] : days) {
        if (mmdd.left(2) != month) {
            month = mmdd.left(2);
            counter = 0;
        }
        // The counter restarts with each month: 0101, 0128 and 0228 get 1, 2 and 1. A seventh day
        // in January reaches 7 and is refused, while the days of February still go out.
        if (++counter > 6) {
            plan.refused << mmdd;
            continue;
        }
        plan.send.append({mmdd, counter});
    }
    return plan;
}

QByteArray DutyFrame(const QString& address, const QString& line) {
    // For "01 0800 1200 1111100 A" the week is "1111100" and the bits are "01111100", coded as
    // "0111" and "1100". The order stays Monday first here, unlike WeekdayCode, which turns the
    // days round.
    const QString week = line.mid(13, 7);
    QString mask;
    if (!week.isEmpty()) {
        const QString bits = "0" + week;
        mask = Module1::BinToChar(bits.left(4)) + Module1::BinToChar(bits.mid(4, 4));
    }
    return "\x12" "ZM" + bytes(address) + "00" + bytes(line.left(2)) + bytes(line.mid(3, 4)) + bytes(line.mid(8, 4)) +
           bytes(mask) + bytes(DutyCode(line)) + "100G\r\n";
}

QString DutyCode(const QString& line) { return line.mid(21, 1); }

std::optional<QList<CardBlock>> PlanBlocks(const QString& start, const QString& end, int width, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return std::nullopt;
    };
    const QString a = start.trimmed(), b = end.trimmed();
    // The last four digits are the low part of a block, so a width below five would leave no digit
    // for the prefix.
    if (width < 5) return fail(QStringLiteral("card width %1").arg(width));
    if (a.size() != width || !Module1::AllDigits(a)) return fail(QStringLiteral("\"%1\"").arg(start));
    if (b.size() != width || !Module1::AllDigits(b)) return fail(QStringLiteral("\"%1\"").arg(end));
    const qint64 first = a.toLongLong(), last = b.toLongLong();
    if (first > last) return fail(a + " > " + b);
    if (last - first > 32000) return fail(QStringLiteral("%1 - %2 > 32000").arg(b, a));

    static const qint64 factors[] = {150000, 180000, 220000, 250000};
    QList<CardBlock> blocks;
    const qint64 endPrefix = last / 10000;
    const int prefixWidth = width - 4;
    // One block per prefix. 00012500 to 00021000 gives 00012500 to 00019999 and 00020000 to
    // 00021000: only the first block starts above 0000, and only the last may end below 9999.
    for (qint64 prefix = first / 10000, n = 0; prefix <= endPrefix; ++prefix, ++n) {
        CardBlock k;
        const qint64 firstLow = n == 0 ? first % 10000 : 0;
        const qint64 lastLow = prefix == endPrefix ? last % 10000 : 9999;
        k.first = QStringLiteral("%1%2").arg(prefix, prefixWidth, 10, QChar('0')).arg(firstLow, 4, 10, QChar('0'));
        k.lastLow = QStringLiteral("%1").arg(lastLow, 4, 10, QChar('0'));
        // The wait grows with the cards in the block and with its place in the range: 7500 cards
        // in the first block give 7500 * 150000 / 10000 = 112500 ms. A range such as 00009999 to
        // 00041999 touches five prefixes; the table has four factors, so the fifth block keeps
        // waitMs 0.
        if (n < 4) k.waitMs = (lastLow - firstLow + 1) * factors[n] / 10000;
        blocks.append(k);
    }
    return blocks;
}

QByteArray BlockFrame(const QString& address, const CardBlock& block) {
    return "\x12" "FE" + bytes(address) + "6600" + bytes(block.first) + "01" + bytes(block.lastLow) + "GGGGG\r\n";
}

QString BlockText(const CardBlock& block) {
    return block.first + "~" + block.first.left(block.first.size() - 4) + block.lastLow;
}

QString WeekdayCode(const QString& week) {
    if (week.size() < 7 || !flags(week.left(7))) return QString();
    // Saturday comes first after the leading 0, then down to Monday, and Sunday last. Monday to
    // Friday, "1111100", becomes "00111110", which is 62 = 2 + 4 + 8 + 16 + 32. An eighth
    // character in week is ignored.
    const QString bits = QStringLiteral("0") + week.at(5) + week.at(4) + week.at(3) + week.at(2) + week.at(1) +
                         week.at(0) + week.at(6);
    return Module1::BinToChar(bits.left(4)) + Module1::BinToChar(bits.mid(4));
}

QString ZoneNumber(ZoneKind kind, int period, int readerPosition) {
    const QString p = QString::number(period);
    switch (kind) {
    case ZoneKind::Access: return "0" + p;
    case ZoneKind::CardMode: return "1" + p;
    // The reader's position is moved up by 5: position 2 with period 3 gives "73", while the
    // controller's own period 3 gives "13".
    case ZoneKind::FreeAccess: return readerPosition == -2 ? "1" + p : QString::number(readerPosition + 5) + p;
    }
    return QString();
}

QByteArray ZoneFrame(ZoneKind kind, const QString& address, const QString& zoneNo, const QString& times,
                     const QString& week) {
    const QString t = times == QLatin1String("00000000") ? QStringLiteral("99999999") : times;
    QByteArray tail;
    switch (kind) {
    case ZoneKind::Access: tail = "1100G"; break;
    // The eighth character of week, which WeekdayCode leaves out, travels here.
    case ZoneKind::CardMode: tail = bytes(week.mid(7, 1)) + "000G"; break;
    case ZoneKind::FreeAccess: tail = "0000G"; break;
    }
    // The access frame has the frame library's layout, which writes the
    // address with two digits; the other two keep it as stored.
    const QByteArray a = kind == ZoneKind::Access ? twoDigitAddress(address) : bytes(address);
    return "\x12" "ZM" + a + "00" + bytes(zoneNo) + bytes(t.left(4)) + bytes(t.mid(4, 4)) +
           bytes(WeekdayCode(week)) + tail + "\r\n";
}

QString CheckZoneRow(ZoneKind kind, const ZoneRow& row) {
    for (int i = 0; i < 8; ++i) {
        const QString n = QString::number(i + 1);
        const QString& t = row.times[i];
        if (t.size() != 8 || !Module1::AllDigits(t)) return "time" + n + " \"" + t + "\"";
        const QString& w = row.weeks[i];
        // The card mode needs the eighth flag because ZoneFrame sends it; the other kinds may
        // carry one, which is not sent.
        const bool weekOk = kind == ZoneKind::CardMode ? (w.size() == 8 && flags(w))
                                                       : (w.size() >= 7 && w.size() <= 8 && flags(w));
        if (!weekOk) return "week" + n + " \"" + w + "\"";
    }
    return QString();
}

// Same layout as HolidayFrame, with the hour in place of the month, the slot as the counter and
// the minute in place of the day.
QByteArray AlarmFrame(const QString& address, int hour, int slot, const QString& minute) {
    return "\x07" "HM" + bytes(address) + bytes(QStringLiteral("%1").arg(hour, 2, 10, QChar('0'))) + "0" +
           QByteArray::number(slot) + bytes(minute) + "G\r\n";
}

std::optional<QList<AlarmCell>> AlarmCells(const QString& am, const QString& pm, QString* error) {
    QList<AlarmCell> cells;
    for (int half = 0; half < 2; ++half) {
        const QString& text = half == 0 ? am : pm;
        const char* column = half == 0 ? "tzData1" : "tzData2";
        // Twelve hours of six slots with two characters each make 144.
        if (text.size() != 144) {
            if (error) *error = QStringLiteral("%1: %2 characters").arg(column).arg(text.size());
            return std::nullopt;
        }
        for (int h = 0; h < 12; ++h)
            for (int s = 1; s <= 6; ++s) {
                // Hour 3, slot 2 starts at 12 * 3 + 2 * 1 = 38; in the second half the same cell
                // belongs to hour 15.
                const QString cell = text.mid(12 * h + 2 * (s - 1), 2);
                // "xx" marks an empty slot. It yields no cell, but the slots after it keep their
                // own numbers.
                if (cell.compare(QLatin1String("xx"), Qt::CaseInsensitive) == 0) continue;
                if (!Module1::AllDigits(cell) || cell.toInt() > 59) {
                    if (error) *error = QStringLiteral("%1 \"%2\"").arg(column, cell);
                    return std::nullopt;
                }
                cells.append({12 * half + h, s, cell});
            }
    }
    return cells;
}

} // namespace gm::ViewJobs
