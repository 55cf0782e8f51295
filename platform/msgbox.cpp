#include "platform/msgbox.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QMutex>
#include <cstdio>
#include <cstdlib>

namespace kva {
namespace {
QMutex g_mutex;
MsgBoxHandler g_handler;
std::function<QString(const QString&, const QString&, const QString&)> g_inputHandler;
std::function<void(int)> g_exitHook;

int defaultAnswer(int style) {
    const int buttons = style & 7;
    const bool second = style & vbDefaultButton2;
    const bool third = style & vbDefaultButton3;
    switch (buttons) {
    case vbOKCancel: return second ? vbCancel : vbOK;
    case vbAbortRetryIgnore: return third ? vbIgnore : second ? vbRetry : vbAbort;
    case vbYesNoCancel: return third ? vbCancel : second ? vbNo : vbYes;
    case vbYesNo: return second ? vbNo : vbYes;
    case vbRetryCancel: return second ? vbCancel : vbRetry;
    default: return vbOK;
    }
}
} // namespace

void setMsgBoxHandler(MsgBoxHandler handler) {
    QMutexLocker l(&g_mutex);
    g_handler = std::move(handler);
}

int MsgBox(const QString& prompt, int style, const QString& title, QWidget* parent) {
    MsgBoxHandler h;
    {
        QMutexLocker l(&g_mutex);
        h = g_handler;
    }
    if (h) return h({prompt, style, title});
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        QGuiApplication::platformName() == "offscreen") {
        std::fprintf(stderr, "[message] %s: %s\n", qPrintable(title), qPrintable(prompt));
        return defaultAnswer(style);
    }
    QMessageBox box(parent);
    box.setWindowTitle(title.isEmpty() ? QCoreApplication::applicationName() : title);
    box.setText(prompt);
    switch (style & 0x70) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct B { QMessageBox::StandardButton b; int code; };
    QList<B> buttons;
    switch (style & 7) {
    case vbOKCancel: buttons = {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}}; break;
    case vbAbortRetryIgnore: buttons = {{QMessageBox::Abort, vbAbort}, {QMessageBox::Retry, vbRetry}, {QMessageBox::Ignore, vbIgnore}}; break;
    case vbYesNoCancel: buttons = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}}; break;
    case vbYesNo: buttons = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}}; break;
    case vbRetryCancel: buttons = {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}}; break;
    default: buttons = {{QMessageBox::Ok, vbOK}}; break;
    }
    QMessageBox::StandardButtons all;
    for (const B& b : buttons) all |= b.b;
    box.setStandardButtons(all);
    const int def = (style & vbDefaultButton3) ? 2 : (style & vbDefaultButton2) ? 1 : 0;
    if (def < buttons.size()) box.setDefaultButton(buttons[def].b);
    const int r = box.exec();
    for (const B& b : buttons)
        if (r == b.b) return b.code;
    return (style & 7) == vbOKOnly ? vbOK : vbCancel;
}

void setInputBoxHandler(std::function<QString(const QString&, const QString&, const QString&)> handler) {
    QMutexLocker l(&g_mutex);
    g_inputHandler = std::move(handler);
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText, QWidget* parent) {
    std::function<QString(const QString&, const QString&, const QString&)> h;
    {
        QMutexLocker l(&g_mutex);
        h = g_inputHandler;
    }
    if (h) return h(prompt, title, defaultText);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        QGuiApplication::platformName() == "offscreen")
        return QString();
    bool ok = false;
    const QString t = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, defaultText, &ok);
    return ok ? t : QString();
}

void setExitHook(std::function<void(int)> hook) {
    QMutexLocker l(&g_mutex);
    g_exitHook = std::move(hook);
}

void exitProgram(int code) {
    std::function<void(int)> h;
    {
        QMutexLocker l(&g_mutex);
        h = g_exitHook;
    }
    if (h) {
        h(code);
        return;
    }
    std::exit(code);
}

} // namespace kva
