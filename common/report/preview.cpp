/*
 * Shows a report in a modal dialog, one page at a time, and prints it or writes it to a file. The
 * dialog lays its own copy of the report out once and keeps that layout. Page buttons, keys and
 * zoom all end in PageView::show, which resizes the view and has it draw the one current page.
 * Printing and exporting start from the report again, not from the drawn page, so zoom and current
 * page have no effect on them. Both kinds of file output pass through chooseTarget for the path,
 * then writeTarget for the writing and the outcome.
 */
#include "common/report/preview.h"

#include "common/report/printsetup.h"
#include "common/wordtable.h"
#include "platform/msgbox.h"
#include "platform/ui/filedialog.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

namespace kva::report {

namespace {

// Built on the first call, so a runner can be set before this file's other statics exist. It
// starts empty, which showPreview takes as the modal default.
PreviewRunner& runnerRef() {
    static PreviewRunner r;
    return r;
}

// Must stay in ascending order: the zoom buttons scan it by position, and setZoom takes its first
// and last entries as the limits.
constexpr double kZoomSteps[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0};

} // namespace

// The page shown: white paper with the page drawn on it at the zoom.
class PageView : public QWidget {
public:
    // Points become twips by a factor of 20: a sheet of 595 x 842 points is held as 11900 x 16840.
    // The layout is kept by reference, so it has to outlive every paint.
    PageView(const Layout& layout, const QPageLayout& paper, QWidget* parent)
        : QWidget(parent), layout_(layout), paper_(paper.fullRect(QPageLayout::Point).size() * 20),
          origin_(paper.paintRect(QPageLayout::Point).topLeft() * 20) {
        // Qt no longer clears the background first, so paintEvent must fill the whole rectangle
        // itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // The two extra pixels hold the one-pixel frame on each side. At zoom 1 and 96 dpi the scale
    // is 96 / 1440, so a sheet 11900 twips wide gives 793 + 2 = 795 pixels.
    void show(int page, double zoom) {
        page_ = page;
        zoom_ = zoom;
        const double k = scale();
        setFixedSize(int(paper_.width() * k) + 2, int(paper_.height() * k) + 2);
        // Turning a page at the same zoom leaves the size as it was, so the resize alone would not
        // cause a repaint.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::darkGray);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The order matters: the step past the frame is in pixels and comes before scaling, the
        // printable area's origin is in twips and comes after it.
        p.translate(1, 1);
        p.scale(scale(), scale());
        p.translate(origin_);
        layout_.paint(p, page_);
    }

private:
    double scale() const { return zoom_ * logicalDpiX() / 1440.0; }
    const Layout& layout_;
    QSizeF paper_;    // the whole sheet, twips
    QPointF origin_;  // where the printable area starts
    int page_ = 0;
    double zoom_ = 1.0;
};

// layout_ is built from the report_ member because the parameter has already been moved from; this
// relies on report_ being declared before layout_ in the class.
Preview::Preview(Report report, PreviewTexts texts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMaximizeButtonHint),
      report_(std::move(report)), texts_(std::move(texts)), layout_(report_, printableTwips(pageLayout(report_)), printingDate()) {
    // The object name also serves as the proposed file name in chooseTarget.
    setObjectName(report_.name.isEmpty() ? QStringLiteral("ReportPreview") : report_.name);
    setWindowTitle(report_.caption.isEmpty() ? report_.name : report_.caption);
    setModal(true);
    bar_ = new QToolBar(this);
    bar_->setObjectName(QStringLiteral("Toolbar1"));
    // The "tb_" prefix is what action() puts before a key to find the button again.
    auto add = [this](const char* key, const QString& text, auto slot) {
        QAction* a = bar_->addAction(text);
        a->setObjectName(QStringLiteral("tb_") + QLatin1String(key));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add("print", texts_.print, [this] { printPages(); });
    add("pdf", texts_.pdf, [this] { exportPdf(); });
    for (int i = 0; i < report_.exportFormats.size(); ++i) {
        QAction* a = bar_->addAction(report_.exportFormats[i].label);
        a->setObjectName(QStringLiteral("tb_export_") + report_.exportFormats[i].key);
        connect(a, &QAction::triggered, this, [this, i] { exportFormat(i); });
    }
    bar_->addSeparator();
    add("first", QStringLiteral("|<"), [this] { showPage(0); });
    add("previous", QStringLiteral("<"), [this] { showPage(page_ - 1); });
    lblPage_ = new QLabel(this);
    lblPage_->setObjectName(QStringLiteral("lblPage"));
    lblPage_->setContentsMargins(8, 0, 8, 0);
    bar_->addWidget(lblPage_);
    add("next", QStringLiteral(">"), [this] { showPage(page_ + 1); });
    add("last", QStringLiteral(">|"), [this] { showPage(pageCount() - 1); });
    bar_->addSeparator();
    // The ascending scan keeps the last step below the current zoom: 1.0 gives 0.75, and 0.5
    // stays. The 0.01 margin keeps a rounding difference from counting as a step.
    add("zoomOut", texts_.zoomOut, [this] {
        double z = kZoomSteps[0];
        for (double s : kZoomSteps)
            if (s < zoom_ - 0.01) z = s;
        setZoom(z);
    });
    // Scanned from the largest down, so the last match is the nearest step above: 1.0 passes 3.0,
    // 2.0 and 1.5 and ends at 1.25.
    add("zoomIn", texts_.zoomIn, [this] {
        double z = kZoomSteps[std::size(kZoomSteps) - 1];
        for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
            if (*it > zoom_ + 0.01) z = *it;
        setZoom(z);
    });
    bar_->addSeparator();
    add("close", texts_.close, [this] { reject(); });

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("pageArea"));
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    view_ = new PageView(layout_, pageLayout(report_), scroll_);
    view_->setObjectName(QStringLiteral("pageView"));
    scroll_->setWidget(view_);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(bar_);
    lay->addWidget(scroll_, 1);
    lblWritten_ = new QLabel(this);
    lblWritten_->setObjectName(QStringLiteral("lblWritten"));
    lblWritten_->setContentsMargins(8, 2, 8, 2);
    lblWritten_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblWritten_->hide();
    lay->addWidget(lblWritten_);
    resize(860, 760);
    // Comes last because it uses the view, the page label and four of the toolbar actions.
    showPage(0);
}

Preview::~Preview() = default;

int Preview::pageCount() const { return layout_.pageCount(); }

// Gives nullptr for an unknown key. Export buttons are found as "export_" plus the format's key.
QAction* Preview::action(const QString& key) const { return bar_->findChild<QAction*>(QStringLiteral("tb_") + key); }

void Preview::showPage(int page) {
    // Callers may pass one page too few or too many; with 5 pages, 5 becomes 4 and -1 becomes 0.
    // The inner max keeps the range valid when there are no pages.
    page_ = std::clamp(page, 0, std::max(0, pageCount() - 1));
    view_->show(page_, zoom_);
    action(QStringLiteral("first"))->setEnabled(page_ > 0);
    action(QStringLiteral("previous"))->setEnabled(page_ > 0);
    action(QStringLiteral("next"))->setEnabled(page_ + 1 < pageCount());
    action(QStringLiteral("last"))->setEnabled(page_ + 1 < pageCount());
    updatePageLabel();
}

void Preview::setZoom(double zoom) {
    zoom_ = std::clamp(zoom, kZoomSteps[0], kZoomSteps[std::size(kZoomSteps) - 1]);
    view_->show(page_, zoom_);
}

void Preview::updatePageLabel() { lblPage_->setText(texts_.pageOf.arg(page_ + 1).arg(pageCount())); }

// Home and End turn pages only with Ctrl; whatever is not handled goes on to QDialog, which closes
// on Escape.
void Preview::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_PageDown: showPage(page_ + 1); return;
    case Qt::Key_PageUp: showPage(page_ - 1); return;
    case Qt::Key_Home:
        if (e->modifiers() & Qt::ControlModifier) {
            showPage(0);
            return;
        }
        break;
    case Qt::Key_End:
        if (e->modifiers() & Qt::ControlModifier) {
            showPage(pageCount() - 1);
            return;
        }
        break;
    default: break;
    }
    QDialog::keyPressEvent(e);
}

bool Preview::printPages() {
    QPrinter printer(QPrinter::HighResolution);
    // The pages as the preview shows them, as far as the printer reaches.
    printer.setPageLayout(pageLayout(report_));
    printer.setDocName(windowTitle());
    const bool go = printerSetup_ ? printerSetup_(printer, this)
                                  : choosePrinter(printer, pageCount(), texts_.print, texts_.printing, this);
    if (!go) return false;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool ok = printReport(report_, printer, &error);
    // Override cursors stack, so each one set needs one restore, done here before the message box
    // can appear.
    QGuiApplication::restoreOverrideCursor();
    if (!ok) {
        const QString where = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
        kva::MsgBox(texts_.failed + QStringLiteral("\r") + where + QStringLiteral("\r") + error, kva::vbExclamation,
                    windowTitle(), this);
    }
    return ok;
}

bool Preview::exportPdf() {
    const QString path = chooseTarget(texts_.pdf, QStringLiteral("pdf"), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) return false;
    return writeTarget(path, [this](const QString& to, QString* error) { return writePdf(report_, to, error); });
}

bool Preview::exportFormat(int index) {
    // A format without a write function counts as a failure, since calling an empty std::function
    // would throw.
    if (index < 0 || index >= report_.exportFormats.size() || !report_.exportFormats[index].write) return false;
    const ExportFormat& f = report_.exportFormats[index];
    const QString path =
        chooseTarget(f.label, f.extension, f.label + QStringLiteral(" (*.") + f.extension + QLatin1Char(')'));
    if (path.isEmpty()) return false;
    return writeTarget(path, [this, &f](const QString& to, QString* error) { return f.write(report_, to, error); });
}

QString Preview::chooseTarget(const QString& title, const QString& extension, const QString& filter) {
    // Reports of every kind start where the last one was saved, never in
    // the site folder.
    const QString kind = QStringLiteral("report");
    const QString folder = texts_.startFolder.isEmpty() ? kva::ui::startFolder(kind) : texts_.startFolder;
    const QString proposed = folder + QLatin1Char('/') + objectName() + QLatin1Char('.') + extension;
    QString path;
    if (fileChoice_) {
        path = fileChoice_(proposed, this);
    } else {
        kva::ui::FileRequest request;
        request.action = kva::ui::FileAction::Save;
        request.kind = kind;
        request.title = title;
        request.start = proposed;
        request.filter = filter;
        path = kva::ui::chooseFile(this, request);
    }
    if (path.isEmpty()) return QString();
    // Only a name without a dot gets the extension: "list" becomes "list.pdf", while "list.txt"
    // stays as typed.
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.'))) path += QLatin1Char('.') + extension;
    return QFileInfo(path).absoluteFilePath();
}

// The write function runs before this returns, so callers may capture locals by reference. After a
// failure the label keeps its earlier text.
bool Preview::writeTarget(const QString& path, const std::function<bool(const QString&, QString*)>& write) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool ok = write(path, &error);
    QGuiApplication::restoreOverrideCursor();
    if (!ok) {
        kva::MsgBox(texts_.failed + QStringLiteral("\r") + path + QStringLiteral("\r") + error, kva::vbExclamation,
                    windowTitle(), this);
        return false;
    }
    // The file lands wherever the dialog was: say where.
    lblWritten_->setText(texts_.written.arg(QDir::toNativeSeparators(path)));
    lblWritten_->show();
    return true;
}

// Runs for each PreviewTexts built with its default, so the wording follows the language current
// at that moment.
QString defaultWrittenText() {
    switch (currentLanguage()) {
    case Language::Traditional: return QString::fromUtf8("已儲存至 %1");
    case Language::Simplified: return QString::fromUtf8("已保存至 %1");
    case Language::English: break;
    }
    return QStringLiteral("Saved to %1");
}

void setPreviewRunner(PreviewRunner runner) { runnerRef() = std::move(runner); }

// The preview lives on the stack, so a runner must finish with it before returning and must not
// keep the reference.
void showPreview(const Report& report, const PreviewTexts& texts, QWidget* parent) {
    Preview preview(report, texts, parent);
    if (runnerRef()) {
        runnerRef()(preview);
        return;
    }
    preview.exec();
}

} // namespace kva::report
