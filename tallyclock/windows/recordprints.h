#pragma once
// The printed lists of the five record screens: leave entries of a card,
// leave kinds, corrections of a card, shifts, and one calendar's months.
// Each is built from its report data environment command, with its title
// from the settings store, its captions in the user's language and its
// paper orientation (the printer's own defaults are never changed), and
// shown in the modal preview, which also writes it as HTML.
#include "common/report/preview.h"

#include <QString>
#include <memory>

class QWidget;

namespace tc {

struct Shell;

// What a print takes from its screen: the card (or, on screen 5, the
// calendar) and the name shown.
struct RecordKeys {
    QString card;
    QString name;
};

// Tallyclock's printed page: its fonts, section names and page-number
// footer; the caller's side margins, width and type size.
struct PageStyle {
    int sideMargin = 720;
    int width = 10000;
    int pointSize = 9;
};
kva::report::Report blankReport(const QString& name, QPageLayout::Orientation orientation,
                                std::shared_ptr<const kva::report::Data> rows, const PageStyle& style);
// A report's centred title line.
kva::report::Control titleLabel(const QString& name, int width, const QString& text);

// The reports, built over rows already read.
kva::report::Report RptLeave(const QString& title, const QString& card, const QString& name,
                             std::shared_ptr<const kva::report::Data> rows);
kva::report::Report RptAkind(const QString& title, std::shared_ptr<const kva::report::Data> rows);
kva::report::Report RptPatchSlideData(const QString& title, const QString& card, const QString& name,
                                      std::shared_ptr<const kva::report::Data> rows);
kva::report::Report RptClassData(const QString& title, std::shared_ptr<const kva::report::Data> rows);
kva::report::Report RptPersonalClass(const QString& title, const QString& calendar,
                                     std::shared_ptr<const kva::report::Data> rows);

// The report of record screen 1-5, its command run for the keys. False
// with *error when the rows cannot be read.
bool buildRecordReport(Shell& shell, int screen, const RecordKeys& keys, kva::report::Report* report,
                       QString* error = nullptr);
// Builds it and shows its preview modally (RptCardNumber and RptClerkName
// set as the reports expect).
bool printRecordScreen(Shell& shell, int screen, const RecordKeys& keys, QWidget* parent, QString* error = nullptr);

// The preview's texts in the user's language.
kva::report::PreviewTexts previewTexts();
// Adds the preview's export of the report as HTML.
void AddReportFormat(kva::report::Report& report);

} // namespace tc
