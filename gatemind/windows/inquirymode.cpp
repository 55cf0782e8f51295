/*
 * Holds the inquiry kind in one process-wide string, "Date" until LoadInquiryMode replaces it with
 * the stored setting; setInquiryModeState changes only this copy and writes nothing back.
 */
#include "gatemind/windows/inquirymode.h"

#include "platform/settings.h"

namespace gm::Module1 {

namespace {

QString& inquiryModeRef() {
    static QString mode = QStringLiteral("Date");
    return mode;
}

} // namespace

QString InquiryMode() { return inquiryModeRef(); }

void setInquiryModeState(const QString& mode) { inquiryModeRef() = mode; }

void LoadInquiryMode() {
    inquiryModeRef() = kva::GetSetting(QStringLiteral("DI-Roriz"), QStringLiteral("Inquiry"),
                                       QStringLiteral("InquiryMode"), QStringLiteral("Date"));
}

} // namespace gm::Module1
