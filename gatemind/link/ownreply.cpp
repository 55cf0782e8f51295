#include "gatemind/link/ownreply.h"

#include <algorithm>

namespace gm {

namespace {

constexpr char kStx = '\x02';

// Where a form carries what: the least text a whole frame of it holds, the
// place of the address in it, and the digits that follow (their place and
// the least of them).
struct Shape {
    int least;
    int addressAt;
    int digitsAt;
    int digits;
};

Shape shapeOf(ReplyForm form, const QByteArray& text) {
    switch (form) {
    case ReplyForm::TimeOfDay:
        return {8, 2, 4, 4};
    case ReplyForm::Date:
        return {8, 0, 2, 6};
    case ReplyForm::CardInquiry:
        return text.startsWith('0') ? Shape{3, 1, 0, 0} : Shape{5, 3, 0, 0};
    case ReplyForm::Ack:
        break;
    }
    return {3, 0, 0, 0};
}

// Why the text of a whole frame (between its STX and its CR LF) is not the
// door's reply of the form; empty when it is.
QString misfit(const QByteArray& text, const QByteArray& address, ReplyForm form) {
    const Shape s = shapeOf(form, text);
    if (text.size() < s.least) return QStringLiteral("cut short");
    if (form == ReplyForm::CardInquiry && !text.startsWith('0') && !text.startsWith("TPI"))
        return QStringLiteral("not of the form awaited");
    const QByteArray carried = text.mid(s.addressAt, 2);
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (carried != address && !std::all_of(carried.begin(), carried.end(), isDigit))
        return QStringLiteral("not of the form awaited");
    if (carried != address) return QStringLiteral("another controller's address, ") + QString::fromLatin1(carried);
    const QByteArray digits = text.mid(s.digitsAt, s.digits);
    if (!std::all_of(digits.begin(), digits.end(), isDigit))
        return QStringLiteral("not of the form awaited");
    return {};
}

bool blank(char c) { return c == '\r' || c == '\n'; }

} // namespace

OwnReply ReadOwnReply(const QByteArray& input, const QString& address, ReplyForm form) {
    OwnReply out;
    const QByteArray own = address.toLatin1();
    const qsizetype n = input.size();
    qsizetype i = 0;
    while (i < n) {
        if (blank(input[i])) {
            ++i;
            continue;
        }
        const qsizetype nextStx = input.indexOf(kStx, i + 1);
        if (input[i] != kStx) {
            // Bytes outside any frame, up to the next one.
            const qsizetype end = nextStx < 0 ? n : nextStx;
            out.setAside << SetAside{input.mid(i, end - i), QStringLiteral("outside a frame")};
            i = end;
            continue;
        }
        const qsizetype crlf = input.indexOf("\r\n", i + 1);
        if (crlf < 0 || (nextStx >= 0 && nextStx < crlf)) {
            // Another frame begins, or the wait ended, before its end mark.
            const qsizetype end = nextStx < 0 ? n : nextStx;
            out.setAside << SetAside{input.mid(i, end - i), QStringLiteral("without its end mark")};
            i = end;
            continue;
        }
        const QByteArray frame = input.mid(i, crlf + 2 - i);
        const QString why = misfit(frame.mid(1, frame.size() - 3), own, form);
        if (!why.isEmpty()) out.setAside << SetAside{frame, why};
        else if (out.frame.isEmpty()) out.frame = frame;
        i = crlf + 2;
    }
    return out;
}

} // namespace gm
