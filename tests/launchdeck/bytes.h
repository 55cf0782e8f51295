#pragma once
// Builds menu-file bytes by hand from the file layout, independently of the
// writer under test, and records where the fields of interest stand.
#include <QByteArray>
#include <QtEndian>

namespace kva::launchdeck::test {

struct Bytes {
    QByteArray b;
    Bytes& i32(qint32 v) {
        char c[4];
        qToLittleEndian(v, c);
        b.append(c, 4);
        return *this;
    }
    Bytes& u8(int v) {
        b.append(char(quint8(v)));
        return *this;
    }
    Bytes& text(const QByteArray& t) {
        i32(qint32(t.size()));
        b.append(t);
        return *this;
    }
    Bytes& font(const QByteArray& name, qint32 color, qint32 size, int style) {
        return text(name).i32(color).i32(size).u8(style);
    }
    Bytes& command(int action, qint32 show, const QByteArray& close, const QByteArray& target,
                   const QByteArray& params, const QByteArray& folder) {
        return u8(action).i32(show).text(close).text(target).text(params).text(folder);
    }
    qsizetype size() const { return b.size(); }
};

} // namespace kva::launchdeck::test
