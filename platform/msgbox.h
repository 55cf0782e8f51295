#pragma once
// The message box of the forms runtime, with its button and answer codes, and
// a hook through which tests answer it. The boxes themselves are windows: a
// program with a screen installs them (platform/ui/widgetboxes.h); without
// them, or on the offscreen platform, a box answers its default button and
// logs the text to stderr. This layer links no widgets.
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace kva {

enum MsgStyle : int {
    vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3, vbYesNo = 4, vbRetryCancel = 5,
    vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64,
    vbDefaultButton2 = 256, vbDefaultButton3 = 512,
};
enum MsgAnswer : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

// Shows a modal box; returns the answer code. A detail, when given, is
// shown on demand below the prompt in a scrolling text (a long list the
// prompt names only the start of).
int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = QString(),
           QWidget* parent = nullptr, const QString& detail = QString());

struct MsgBoxCall {
    QString prompt;
    int style;
    QString title;
    QString detail;
};
using MsgBoxHandler = std::function<int(const MsgBoxCall&)>;
// Installs a handler that answers every box instead of a window (tests).
// Pass an empty function to restore the real box.
void setMsgBoxHandler(MsgBoxHandler handler);

// A prompt for one line of text (the runtime's InputBox). Tests answer it
// through setInputBoxHandler; cancel returns an empty text.
QString InputBox(const QString& prompt, const QString& title = QString(),
                 const QString& defaultText = QString(), QWidget* parent = nullptr);
void setInputBoxHandler(std::function<QString(const QString& prompt, const QString& title,
                                              const QString& defaultText)> handler);

// What shows a box on a screen; nullopt when it cannot (no screen), so the
// default answer is taken. Installed once by a program with windows.
using MsgBoxPresenter = std::function<std::optional<int>(const MsgBoxCall&, QWidget* parent)>;
using InputBoxPresenter = std::function<std::optional<QString>(const QString& prompt, const QString& title,
                                                               const QString& defaultText, QWidget* parent)>;
void setBoxPresenters(MsgBoxPresenter msg, InputBoxPresenter input);

// Ends the program. Tests install a hook that records the code (and
// typically throws or returns) instead of calling std::exit.
void exitProgram(int code);
void setExitHook(std::function<void(int)> hook);

} // namespace kva
