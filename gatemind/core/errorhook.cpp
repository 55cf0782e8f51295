/*
 * Turns an error's number and description into operator text and records it, either quietly
 * through ReportError() or with a modal box through ShowErrorBox().
 */
#include "gatemind/core/errorhook.h"

#include "gatemind/core/words.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"

namespace gm::Module1 {

QString ErrorText(const QString& errNumber, const QString& description) {
    QString text = description;
    // The later rules win, as they always did.
    if (errNumber == QLatin1String("-2147467259"))
        text = QString::fromUtf8(" 您輸入了重複卡號! ") + "\r\n";
    if (description.contains(QString::fromUtf8("溢位")))
        text = QString::fromUtf8(" 系統收到了過多雜訊,請檢查您的線路狀況。") + "\r\n";
    // Checked last, so it overrides the duplicate card text when both apply; the comparison
    // ignores letter case.
    if (description.toLower().contains(QLatin1String("overflow")))
        text = QStringLiteral(" The System Get the much garbage, please check the cable to ensure it's OK. ") + "\r\n";
    return text;
}

void ReportError(const QString& errNumber, const QString& description, const QString& location, bool) {
    const QString text = ErrorText(errNumber, description).trimmed();
    QString line = errNumber.isEmpty() ? text : errNumber + " " + text;
    // When a friendlier text replaced the description, the original follows in brackets: number 6
    // with "Overflow" is logged as "6", the cable text, then "(Overflow)".
    if (text != description.trimmed() && !description.isEmpty()) line += " (" + description + ")";
    // logError writes the day's log and hands the note to the status bar's
    // listener; neither waits for anyone.
    kva::logError(location, line);
}

void ShowErrorBox(const QString& place, const QString& number, const QString& description, int style,
                  QWidget* parent) {
    // Logged before the box opens, so the entry does not wait for the operator to close it.
    kva::logError(place, number + " " + description);
    QString title = GetWord(227);
    if (title.isEmpty()) title = QStringLiteral("Error");
    kva::MsgBox(title + number + "\r" + description + "\r" + place, style, QString(), parent);
}

} // namespace gm::Module1
