/*
 * Shows message and input boxes as modal Qt dialogs and turns the button pressed into a vb result
 * code. installWidgetBoxes() registers both functions with setBoxPresenters(), and a dialog opens
 * only when one of them is called. Each first checks for a usable screen and gives nullopt without
 * one, which stays distinct from a box the user cancelled.
 */
#include "platform/ui/widgetboxes.h"

#include "platform/msgbox.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace kva::ui {

namespace {

bool hasScreen() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::platformName() != QLatin1String("offscreen");
}

std::optional<int> showBox(const MsgBoxCall& call, QWidget* parent) {
    if (!hasScreen()) return std::nullopt;
    const int style = call.style;
    QMessageBox box(parent);
    box.setWindowTitle(call.title.isEmpty() ? QCoreApplication::applicationName() : call.title);
    box.setText(call.prompt);
    if (!call.detail.isEmpty()) box.setDetailedText(call.detail);
    // The style packs separate fields: bits 0x70 choose the icon, the low three bits the button
    // set.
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
    // An index into the list above. vbYesNo with vbDefaultButton3 gives 2, past its two entries,
    // so no default is set here and Qt picks one.
    const int def = (style & vbDefaultButton3) ? 2 : (style & vbDefaultButton2) ? 1 : 0;
    if (def < buttons.size()) box.setDefaultButton(buttons[def].b);
    const int r = box.exec();
    for (const B& b : buttons)
        if (r == b.b) return b.code;
    return (style & 7) == vbOKOnly ? vbOK : vbCancel;
}

std::optional<QString> askText(const QString& prompt, const QString& title, const QString& defaultText,
                               QWidget* parent) {
    if (!hasScreen()) return std::nullopt;
    bool ok = false;
    const QString t = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, defaultText, &ok);
    // Cancel gives an engaged optional holding a null string; nullopt is kept for "no box was
    // shown".
    return ok ? t : QString();
}

} // namespace

void installWidgetBoxes() { setBoxPresenters(&showBox, &askText); }

} // namespace kva::ui
