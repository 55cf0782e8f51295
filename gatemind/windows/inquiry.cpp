#include "gatemind/windows/inquiry.h"

#include "gatemind/core/datakva.h"
#include "gatemind/core/export.h"
#include "gatemind/windows/flexgrid.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/words.h"
#include "gatemind/windows/frmshowdata.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "platform/settings.h"

#include <QApplication>
#include <QFontMetrics>
#include <QSqlError>
#include <QSqlRecord>

namespace gm {
namespace {

// Rows filled between two looks at the window.
constexpr int kChunkRows = 200;
// The grid grows this many rows at a time.
constexpr int kGrowRows = 100;

QString& inquiryModeRef() {
    static QString mode = QStringLiteral("Date");
    return mode;
}

ResultWindowRunner& runnerRef() {
    static ResultWindowRunner r;
    return r;
}

} // namespace

void setResultWindowRunner(ResultWindowRunner runner) { runnerRef() = std::move(runner); }

} // namespace gm

namespace gm::Module1 {

QString InquiryMode() { return inquiryModeRef(); }

void setInquiryModeState(const QString& mode) { inquiryModeRef() = mode; }

void LoadInquiryMode() {
    inquiryModeRef() = kva::GetSetting(QStringLiteral("DI-Roriz"), QStringLiteral("Inquiry"),
                                       QStringLiteral("InquiryMode"), QStringLiteral("Date"));
}

bool FillGrid(QSqlQuery& query, FlexGrid* grid, bool selectFirst, QString* error) {
    if (!grid) return false;
    const int fields = query.record().count();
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

    int r = 0;
    bool ok = true;
    while (query.next()) {
        ++r;
        if (r >= grid->Rows()) grid->setRows(grid->Rows() + kGrowRows);
        grid->setTextMatrix(r, 0, QString::number(r));
        for (int f = 0; f < fields; ++f) grid->setTextMatrix(r, f + 1, displayText(query.value(f)));
        if (r % kChunkRows == 0 && QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (query.lastError().isValid()) {
        ok = false;
        if (error) *error = query.lastError().text();
    }
    grid->setRows(r + 1);
    // The period layout is sized to its captions; the widths the window
    // stores then apply on activation.
    if (period) FitGridColumns(grid);
    if (selectFirst && grid->Rows() > 1) SelectFirstRow(grid, 1);
    grid->setRedraw(true);
    return ok;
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

bool RunInquiry(const QString& sql, const QVariantList& values, FlexGrid* grid, QString* error) {
    DataKVA& dk = DataKVA::instance();
    QString err;
    // The result window's counter and exports read rsInquiry; rsAccess is
    // opened as the runner always did.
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
    if (!c->Execute(&err)) {
        if (error) *error = err;
        return false;
    }
    if (!OpenSharedConnection()) return true;  // reported by the connection helper

    QSqlQuery q(SharedConnection());
    q.setForwardOnly(true);
    if (!q.prepare(c->boundText())) {
        if (error) *error = q.lastError().text();
        return false;
    }
    for (int i = 0; i < c->values().size(); ++i) q.bindValue(i, c->values()[i]);
    if (!q.exec()) {
        if (error) *error = q.lastError().text();
        return false;
    }
    const bool app = QApplication::instance() != nullptr;
    if (app) QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = FillGrid(q, grid, true, error);
    if (app) QApplication::restoreOverrideCursor();
    return ok;
}

bool ShowInquiry(const QString& sql, const QVariantList& values, const QString& tag, QWidget* parent) {
    frmShowData* w = new frmShowData(parent);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->Tag = tag;
    QString err;
    if (!RunInquiry(sql, values, w->MSHFlexGrid1, &err)) {
        delete w;
        kva::logError(QStringLiteral("Module1.ShowInquiry"), err);
        kva::MsgBox(err, kva::vbOKOnly, QString(), parent);
        return false;
    }
    if (runnerRef()) runnerRef()(*w);
    else w->exec();
    delete w;
    return true;
}

} // namespace gm::Module1
