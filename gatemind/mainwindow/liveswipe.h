#pragma once
// One decoded swipe as the main window shows it: a row of the live list and
// the live panel with the person's photo.
#include <QColor>
#include <QString>

#include <optional>

namespace gm {

struct LiveSwipe {
    QString cardNo;    // card number (after the employee look-up)
    QString empId;     // employee number, empty when unknown
    QString name;      // employee name, empty when unknown
    QString doorName;  // door description
    QString status;    // status text of the record
    QString inOut;     // in/out value ("in", "exit", a duty word ...)
    QString dateText;  // date and time of the record as received
    QColor color = QColor(0, 0, 255); // status colour for the row and every panel field
    // Records still to download, as the record gives them (an empty count
    // field shows empty); nullopt when it carries none: the panel keeps the last.
    std::optional<QString> countText;
    QString photoPath; // the employee's photo; empty or missing keeps the last photo
};

} // namespace gm
