#pragma once
// The console's one error hook and the error box of the shared routines.
#include <QString>

class QWidget;

namespace gm::Module1 {

// Every trapped error of the console ends here: the text is appended, with
// its time and place, to the day's error log in the site folder and a short
// note goes to the status bar. Returns at once; never shows a box, because
// the polling loop and the collectors call it during unattended runs.
// errNumber: the error number as text; location: where it happened.
void ReportError(const QString& errNumber, const QString& description, const QString& location,
                 bool flag = true);

// The operator text the hook builds: the description, or a friendlier text
// for a duplicate card number and for an overflow caused by line noise.
QString ErrorText(const QString& errNumber, const QString& description);

// The modal box of the shared routines: word 227 "Error" followed by the
// number, the description and the place. Also kept in the error log.
// style: the message-box icon and buttons (critical, OK by default).
void ShowErrorBox(const QString& place, const QString& number, const QString& description,
                  int style = 16, QWidget* parent = nullptr);

} // namespace gm::Module1
