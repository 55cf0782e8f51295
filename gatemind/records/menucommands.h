#pragma once
// The work some main-menu commands do themselves, apart from the window.
#include <QDate>
#include <QString>
#include <QVariantList>

namespace gm {

// The column list of the quick inquiries (also used by the date dialog).
extern const char* const kInquiryColumns;

struct QuickInquiry {
    QString sql;
    QVariantList values;
};

// Today's swipes: from today's midnight to tomorrow's midnight, both included.
QuickInquiry inquiryToday(const QDate& today);
// Every swipe.
QuickInquiry inquiryAll();

// Stores the kind of the last inquiry (Inquiry\InquiryMode): "All", "Today",
// "ID", "Date" or "Period".
void setInquiryMode(const QString& mode);

// The program folder's errData.log (records whose card number is not numeric).
QString errDataFile();

} // namespace gm
