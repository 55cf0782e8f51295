#pragma once
// What the disc menu's tests share: the boxes shown, recorded instead of
// answered, and a file's bytes.
#include "platform/msgbox.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace kva::launchdeck::test {

// Every box shown while it lives, as "caption: text", answered with OK.
struct Boxes {
    QStringList seen;
    Boxes() {
        setMsgBoxHandler([this](const MsgBoxCall& c) {
            seen << c.title + ": " + c.prompt;
            return int(vbOK);
        });
    }
    ~Boxes() { setMsgBoxHandler({}); }
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;
};

// A file's bytes; empty when it cannot be read.
inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace kva::launchdeck::test
