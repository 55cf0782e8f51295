#include "gatemind/windows/inquiry.h"

#include "gatemind/core/datakva.h"
#include "gatemind/core/export.h"
#include "common/ui/flexgrid.h"
#include "gatemind/core/words.h"
#include "gatemind/records/statustext.h"
#include "gatemind/windows/frmshowdata.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "platform/settings.h"

#include <QApplication>
#include <QColor>
#include <QFontMetrics>
#include <QPointer>

namespace gm {
namespace {

const char* const kLoadName = "inquiryLoad";

ResultWindowRunner& runnerRef() {
    static ResultWindowRunner r;
    return r;
}

// One inquiry's reading into its grid. A child of the grid, so it ends with
// it: ending stops the worker, gives the pointer back, and closes rsInquiry
// when that still reads this unfinished result.
class InquiryLoad : public QObject {
public:
    InquiryLoad(FlexGrid* grid, std::shared_ptr<kva::ResultTable> rows, Module1::InquiryEvents events)
        : QObject(grid), grid_(grid), rows_(std::move(rows)), events_(std::move(events)) {
        setObjectName(QLatin1String(kLoadName));
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
            busy_ = true;
        }
    }
    ~InquiryLoad() override {
        handle_.requestStop();
        idle();
        if (!rows_->isComplete()) closeInquiry();
    }
    void start(const QString& sql, const QVariantList& values) {
        handle_ = kva::fetchInto(
            rows_, sql, values, this, [this] { columns(); }, [this] { rowsIn(); },
            [this](const kva::FetchOutcome& o) { ended(o); });
    }

private:
    void columns() {
        DataKVA::instance().rsInquiry.OpenShared(rows_);
        Module1::FillGrid(rows_, grid_, true);
    }
    void rowsIn() {
        const bool first = grid_->Rows() <= 1;
        grid_->resultGrew();
        if (first && grid_->Rows() > 1) {
            // The period layout is fitted to the rows there are before its
            // window shows them.
            if (Module1::InquiryMode() == QLatin1String("Period")) Module1::FitGridColumns(grid_);
            Module1::SelectFirstRow(grid_, 1);
            announceFirst();
        }
    }
    void ended(const kva::FetchOutcome& o) {
        idle();
        if (!o.ok) {
            closeInquiry();
            if (events_.ended) events_.ended(false, o.error);
            return;
        }
        // Fitted to every row, now that they are all in, unless the grid is
        // on screen already: its window's own widths apply there, and
        // columns that change under the operator's eyes only make the
        // window jump.
        if (Module1::InquiryMode() == QLatin1String("Period") && !grid_->isVisible())
            Module1::FitGridColumns(grid_);
        announceFirst();
        if (events_.ended) events_.ended(true, QString());
    }
    void announceFirst() {
        if (announced_) return;
        announced_ = true;
        if (events_.firstRows) events_.firstRows();
    }
    void idle() {
        if (!busy_) return;
        busy_ = false;
        QApplication::restoreOverrideCursor();
    }
    void closeInquiry() {
        kva::Recordset& rs = DataKVA::instance().rsInquiry;
        if (rs.sharedRows() == rows_) rs.Close();
    }

    FlexGrid* grid_;
    std::shared_ptr<kva::ResultTable> rows_;
    Module1::InquiryEvents events_;
    kva::QueryHandle handle_;
    bool busy_ = false;
    bool announced_ = false;
};

} // namespace

void setResultWindowRunner(ResultWindowRunner runner) { runnerRef() = std::move(runner); }

} // namespace gm

namespace gm::Module1 {

void FillGrid(std::shared_ptr<const kva::ResultTable> rows, FlexGrid* grid, bool selectFirst) {
    if (!grid || !rows) return;
    const int fields = rows->fieldCount();
    grid->setRedraw(false);
    grid->Clear();
    grid->setRows(2);
    grid->setRow(0);
    grid->setCols(fields + 1);

    const bool period = InquiryMode() == QLatin1String("Period");
    if (!period) {
        for (int n = 1; n <= fields; ++n) grid->setTextMatrix(0, n, GetWord(kInquiryCaptionBase + n));
    } else {
        int n = 1;
        for (int w : kPeriodCaptions) grid->setTextMatrix(0, n++, GetWord(w));
    }
    // A refusal's status shows in red, as the live panel showed it.
    int statusCol = -1;
    for (int i = 0; i < fields; ++i)
        if (rows->fieldNames().value(i).compare(QLatin1String("Status"), Qt::CaseInsensitive) == 0) statusCol = i;
    if (statusCol < 0) {
        grid->setForeColorRule({});
    } else {
        grid->setForeColorRule([statusCol](int, int col, const QString& text) {
            return col == statusCol && IsRedStatusText(text) ? QColor(Qt::red) : QColor();
        });
    }
    // The grid reads the rows where they are; nothing is copied or formatted here.
    grid->showResult(std::move(rows));
    // The period layout is sized to its captions; the widths the window
    // stores then apply on activation.
    if (period) FitGridColumns(grid);
    if (selectFirst && grid->Rows() > 1) SelectFirstRow(grid, 1);
    grid->setRedraw(true);
}

void FitGridColumns(FlexGrid* grid) {
    if (!grid) return;
    QWidget* form = grid->window();
    const QFontMetrics fm(form ? form->font() : grid->font());
    for (int c = 0; c < grid->Cols(); ++c) {
        QString longest;
        for (int r = 0; r < grid->Rows(); ++r) {
            const QString t = grid->TextMatrix(r, c);
            if (t.size() > longest.size()) longest = t;
        }
        const int twips = longest.isEmpty() ? 0 : grid->pixelsToTwips(fm.horizontalAdvance(longest));
        grid->setColWidth(c, twips + 320);
    }
}

void SelectFirstRow(FlexGrid* grid, int row) {
    if (!grid || grid->Rows() <= 1) return;
    grid->setRow(row);
    grid->setCol(1);
    grid->setColSel(grid->Cols() - 1);
    grid->setRowSel(row);
}

bool RunInquiry(const QString& sql, const QVariantList& values, FlexGrid* grid, InquiryEvents events,
                QString* error) {
    if (!grid) {
        if (error) *error = QStringLiteral("no result grid");
        return false;
    }
    DataKVA& dk = DataKVA::instance();
    // rsAccess is opened as the runner always did (it reads no row).
    if (!dk.rsAccess.isOpen() && !dk.Access())
        kva::logError(QStringLiteral("Module1.ShowInquiry / rsAccess"), dk.lastError());
    DataKVA::Command* c = dk.Commands(QStringLiteral("Inquiry"));
    if (!c) {
        if (error) *error = QStringLiteral("the data environment has no Inquiry command");
        return false;
    }
    c->setCommandText(sql);
    c->setParameters(values);
    dk.rsInquiry.Close();
    // A reading still running into this grid ends here.
    delete grid->findChild<QObject*>(QLatin1String(kLoadName), Qt::FindDirectChildrenOnly);
    auto* load = new InquiryLoad(grid, std::make_shared<kva::ResultTable>(), std::move(events));
    load->start(c->boundText(), c->values());
    return true;
}

void ShowInquiry(const QString& sql, const QVariantList& values, const QString& tag, QWidget* parent) {
    InquiryWindowOptions options;
    options.tag = tag;
    ShowInquiry(sql, values, options, parent);
}

void ShowInquiry(const QString& sql, const QVariantList& values, const InquiryWindowOptions& options,
                 QWidget* parent) {
    auto* w = new frmShowData(parent);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->Tag = options.tag;
    w->ReaderTabIsSecond = options.readerTabIsSecond;
    // The window loaded the stored kind; an inquiry of another kind lays
    // out and prints by its own.
    if (!options.mode.isEmpty()) setInquiryModeState(options.mode);
    w->setResultLoading(true);
    QPointer<frmShowData> window(w);
    QPointer<QWidget> owner(parent);
    auto shown = std::make_shared<bool>(false);
    const std::function<void()> closed = options.closed;
    auto show = [window, shown, closed] {
        if (!window || *shown) return;
        *shown = true;
        if (runnerRef()) {
            runnerRef()(*window);
            window->deleteLater();
            if (closed) closed();
            return;
        }
        window->setAttribute(Qt::WA_DeleteOnClose, true);
        QObject::connect(window.data(), &QDialog::finished, window.data(), &QObject::deleteLater);
        if (closed) QObject::connect(window.data(), &QDialog::finished, window.data(), [closed] { closed(); });
        window->setWindowModality(Qt::ApplicationModal);
        window->show();
    };
    InquiryEvents events;
    events.firstRows = [show] {
        // The operator sees the first rows at once; a runner looks at the
        // whole result.
        if (!runnerRef()) show();
    };
    events.ended = [window, owner, shown, show](bool ok, const QString& err) {
        if (!window) return;
        if (ok) {
            window->setResultLoading(false);
            show();
            return;
        }
        kva::logError(QStringLiteral("Module1.ShowInquiry"), err);
        if (*shown) window->reject();
        window->deleteLater();
        kva::MsgBox(err, kva::vbOKOnly, QString(), owner.data());
    };
    QString err;
    if (!RunInquiry(sql, values, w->MSHFlexGrid1, std::move(events), &err)) {
        delete w;
        kva::logError(QStringLiteral("Module1.ShowInquiry"), err);
        kva::MsgBox(err, kva::vbOKOnly, QString(), parent);
    }
}

} // namespace gm::Module1
