#pragma once
// The kind of the last swipe-record inquiry, which the inquiry runner lays
// its grid out by and the result window prints by.
#include <QString>

namespace gm::Module1 {

// The kind of the last inquiry: "All", "Today", "ID", "Date" or "Period"
// (module state; the result window loads it from Inquiry\InquiryMode).
QString InquiryMode();
void setInquiryModeState(const QString& mode);
// Loads it from DI-Roriz\Inquiry\InquiryMode (default "Date").
void LoadInquiryMode();

} // namespace gm::Module1
