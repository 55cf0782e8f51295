/*
 * Builds the swipe inquiries as SQL with their bind values but runs none, stores the last
 * inquiry's kind and locates the error log.
 */
#include "gatemind/records/menucommands.h"

#include "common/schema.h"
#include "gatemind/core/consolesettings.h"
#include "platform/settings.h"
#include "platform/sitefolder.h"

namespace gm {

// Ends in a space and names Employee.Department, so the text appended must join Employee.
const char* const kInquiryColumns =
    "Select Access.Name,Access.EmpID,Access.ID,Access.Date,Access.DoorDsc,Access.Status ,Access.in_out,"
    "Employee.Department from Access ";

QuickInquiry inquiryToday(const QDate& today) {
    QuickInquiry q;
    // The LEFT JOIN keeps swipes whose ID has no Employee row, with a Null Department.
    q.sql = QString::fromLatin1(kInquiryColumns) +
            "LEFT JOIN Employee ON Access.ID = Employee.ID Where Access.Date between ? and ? "
            "order by Access.Date,Access.ID";
    q.values = {kva::schema::dateText(today), kva::schema::dateText(today.addDays(1))};
    return q;
}

QuickInquiry inquiryAll() {
    QuickInquiry q;
    q.sql = QString::fromLatin1(kInquiryColumns) +
            "LEFT JOIN Employee ON Access.ID = Employee.ID order by Access.Date,Access.ID";
    // The SQL has no placeholders, so values stays empty.
    return q;
}

void setInquiryMode(const QString& mode) { kva::SaveSetting(kAppConsole, "Inquiry", "InquiryMode", mode); }

QString errDataFile() { return kva::findSiteFile("errData.log"); }

} // namespace gm
