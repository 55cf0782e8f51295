#pragma once
// The modal preview of a report: one page at a time (only the page shown is
// drawn, so a report of thousands of pages opens at once), page buttons,
// zoom, printing through our own print dialog (a printer, never a file) and
// writing a PDF file through the one file dialog. Closed by
// its close button, Escape or the window's own close button.
//
// The texts come from the program (each has its own word table); the file
// and printer choices can be replaced (tests).
#include "common/report/printsetup.h"
#include "common/report/render.h"

#include <QDialog>
#include <functional>

class QAction;
class QLabel;
class QPrinter;
class QScrollArea;
class QToolBar;

namespace kva::report {

// "Saved to %1" in the user's language.
QString defaultWrittenText();

struct PreviewTexts {
    QString print = QStringLiteral("Print");
    QString pdf = QStringLiteral("PDF");
    QString close = QStringLiteral("Close");
    QString pageOf = QStringLiteral("%1 / %2");  // %1 the page, %2 the pages
    QString zoomIn = QStringLiteral("+");
    QString zoomOut = QStringLiteral("-");
    QString failed = QStringLiteral("Failed");   // before the file or printer and the reason
    QString written = defaultWrittenText();      // %1 the file just written
    QString startFolder;                         // where the PDF file dialog starts ("": the last one used)
    PrintTexts printing = defaultPrintTexts();   // the print dialog's words
};

class PageView;

class Preview : public QDialog {
    Q_OBJECT
public:
    Preview(Report report, PreviewTexts texts, QWidget* parent = nullptr);
    ~Preview() override;

    const Report& report() const { return report_; }
    int pageCount() const;
    int currentPage() const { return page_; }  // 0-based
    void showPage(int page);
    double zoom() const { return zoom_; }
    void setZoom(double zoom);

    // Prints the pages chosen in the print dialog (printsetup.h); false when
    // cancelled or failed (a failure is shown with its reason).
    bool printPages();
    // Writes a PDF file chosen in the file dialog; false when cancelled or
    // failed (shown with its reason).
    bool exportPdf();
    // Writes the report in the report's export format `index` to a file
    // chosen in the file dialog; false when cancelled or failed (shown).
    bool exportFormat(int index);

    QAction* action(const QString& key) const;  // "print", "pdf", "first", "previous", "next", "last", "zoomIn", "zoomOut", "close"
    QLabel* pageLabel() const { return lblPage_; }
    // Where the last file went, once one was written.
    QLabel* writtenLabel() const { return lblWritten_; }

    // Replace the dialogs: the printer set-up returns false when cancelled;
    // the file choice returns "" when cancelled.
    using PrinterSetup = std::function<bool(QPrinter& printer, QWidget* parent)>;
    using FileChoice = std::function<QString(const QString& proposed, QWidget* parent)>;
    void setPrinterSetup(PrinterSetup f) { printerSetup_ = std::move(f); }
    void setFileChoice(FileChoice f) { fileChoice_ = std::move(f); }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void updatePageLabel();
    // The file to write (absolute, with the extension), "" when cancelled.
    QString chooseTarget(const QString& title, const QString& extension, const QString& filter);
    bool writeTarget(const QString& path, const std::function<bool(const QString&, QString*)>& write);
    Report report_;
    PreviewTexts texts_;
    Layout layout_;
    int page_ = 0;
    double zoom_ = 1.0;
    QToolBar* bar_ = nullptr;
    QLabel* lblPage_ = nullptr;
    QLabel* lblWritten_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    PageView* view_ = nullptr;
    PrinterSetup printerSetup_;
    FileChoice fileChoice_;
};

// Who shows a preview: by default it runs modally; a runner installed by
// tests gets the preview instead (empty: the default).
using PreviewRunner = std::function<void(Preview& preview)>;
void setPreviewRunner(PreviewRunner runner);

// Shows the report's preview modally and returns when it is closed.
void showPreview(const Report& report, const PreviewTexts& texts, QWidget* parent = nullptr);

} // namespace kva::report
