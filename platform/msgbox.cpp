/*
 * Routes message boxes, text prompts and program exit through replaceable callbacks kept in
 * globals under one mutex. A box asks the handler first, then the presenter, and falls back to a
 * fixed answer when neither gives one.
 */
#include "platform/msgbox.h"

#include <QCoreApplication>
#include <QMutex>
#include <cstdio>
#include <cstdlib>

namespace kva {
namespace {
QMutex g_msgMutex;
MsgBoxHandler g_handler;
std::function<QString(const QString&, const QString&, const QString&)> g_inputHandler;
std::function<void(int)> g_exitHook;
MsgBoxPresenter g_presenter;
InputBoxPresenter g_inputPresenter;

// The low three bits of the style select the button set, the higher flags the default. For 292 (4
// + 32 + 256), 292 & 7 is 4, vbYesNo, and the 256 bit makes the answer vbNo. Two-button sets
// ignore vbDefaultButton3.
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
    QMutexLocker l(&g_msgMutex);
    g_handler = std::move(handler);
}

int MsgBox(const QString& prompt, int style, const QString& title, QWidget* parent, const QString& detail) {
    MsgBoxHandler h;
    {
        // Copied under the lock but called after its release: the mutex is not recursive, so a
        // handler that opens another box or replaces itself would otherwise deadlock.
        QMutexLocker l(&g_msgMutex);
        h = g_handler;
    }
    if (h) return h({prompt, style, title, detail});
    MsgBoxPresenter p;
    {
        QMutexLocker l(&g_msgMutex);
        p = g_presenter;
    }
    if (p) {
        if (std::optional<int> answer = p({prompt, style, title, detail}, parent)) return *answer;
    }
    // Reached without a presenter or when it returned nullopt; the detail is not logged.
    std::fprintf(stderr, "[message] %s: %s\n", qPrintable(title), qPrintable(prompt));
    return defaultAnswer(style);
}

void setInputBoxHandler(std::function<QString(const QString&, const QString&, const QString&)> handler) {
    QMutexLocker l(&g_msgMutex);
    g_inputHandler = std::move(handler);
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText, QWidget* parent) {
    std::function<QString(const QString&, const QString&, const QString&)> h;
    {
        QMutexLocker l(&g_msgMutex);
        h = g_inputHandler;
    }
    if (h) return h(prompt, title, defaultText);
    InputBoxPresenter p;
    {
        QMutexLocker l(&g_msgMutex);
        p = g_inputPresenter;
    }
    if (p) {
        if (std::optional<QString> text = p(prompt, title, defaultText, parent)) return *text;
    }
    // Nobody could be asked: the result is empty, as on cancel, not defaultText.
    return QString();
}

void setBoxPresenters(MsgBoxPresenter msg, InputBoxPresenter input) {
    QMutexLocker l(&g_msgMutex);
    g_presenter = std::move(msg);
    g_inputPresenter = std::move(input);
}

void setExitHook(std::function<void(int)> hook) {
    QMutexLocker l(&g_msgMutex);
    g_exitHook = std::move(hook);
}

void exitProgram(int code) {
    std::function<void(int)> h;
    {
        QMutexLocker l(&g_msgMutex);
        h = g_exitHook;
    }
    if (h) {
        // A hook that returns lets exitProgram return too, so callers must cope with running on.
        h(code);
        return;
    }
    std::exit(code);
}

} // namespace kva
