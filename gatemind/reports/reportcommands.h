#pragma once
// Registers the main window's commands that open the record inquiries and
// the report options — mnuInquiry, mnuInquiryDep, mnuInquirydate,
// mnuInquiryPeriod, mnuLoginData, mnuInquiryID, mnuInquireReader and
// mnuSetReport — and installs the report opener the other windows print
// through (gm::openReport: DataReport1, 4, 5 and 3).
namespace gm {

void registerReportCommands();

} // namespace gm
