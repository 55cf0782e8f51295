/*
 * Collects a printer name, a copy count and a page range in a modal dialog and writes them onto
 * the caller's QPrinter. choosePrinter is the way in: it lists the installed printers, runs the
 * dialog and calls apply only once it was accepted, so cancelling leaves the QPrinter's settings
 * alone. Between the constructor and apply the choice lives in the widgets alone. The dialog's
 * words come in as a PrintTexts, which defaultPrintTexts fills for the current language.
 */
#include "common/report/printsetup.h"

#include "common/wordtable.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace kva::report {

// English leaves the switch and takes the assignments after it, so a language without a case of
// its own would get the English words too.
PrintTexts defaultPrintTexts() {
    PrintTexts t;
    switch (currentLanguage()) {
    case Language::Traditional:
        t.printer = QString::fromUtf8("印表機");
        t.noPrinter = QString::fromUtf8("這台電腦沒有設定印表機；PDF 按鈕可把報表寫成檔案。");
        t.copies = QString::fromUtf8("份數");
        t.allPages = QString::fromUtf8("全部頁面");
        t.pages = QString::fromUtf8("頁面");
        t.to = QString::fromUtf8("至");
        t.ok = QString::fromUtf8("確定");
        t.cancel = QString::fromUtf8("取消");
        return t;
    case Language::Simplified:
        t.printer = QString::fromUtf8("打印机");
        t.noPrinter = QString::fromUtf8("这台电脑没有设置打印机；PDF 按钮可把报表写成文件。");
        t.copies = QString::fromUtf8("份数");
        t.allPages = QString::fromUtf8("全部页面");
        t.pages = QString::fromUtf8("页面");
        t.to = QString::fromUtf8("至");
        t.ok = QString::fromUtf8("确定");
        t.cancel = QString::fromUtf8("取消");
        return t;
    case Language::English: break;
    }
    t.printer = QStringLiteral("Printer");
    t.noPrinter = QStringLiteral("No printer is set up on this computer; the PDF button writes the report to a file.");
    t.copies = QStringLiteral("Copies");
    t.allPages = QStringLiteral("All pages");
    t.pages = QStringLiteral("Pages");
    t.to = QStringLiteral("to");
    t.ok = QStringLiteral("OK");
    t.cancel = QStringLiteral("Cancel");
    return t;
}

PrintSetup::PrintSetup(const QStringList& printers, const QString& current, int pageCount, const QString& title,
                       const PrintTexts& texts, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QLatin1String(kPrintDialogName));
    setWindowTitle(title);
    setModal(true);
    // A page count of 0 or less is taken as 1, so the range boxes' lower limit of 1 never exceeds
    // their upper one.
    const int pages = std::max(1, pageCount);

    cboPrinter = new QComboBox(this);
    cboPrinter->setObjectName(QStringLiteral("cboPrinter"));
    cboPrinter->addItems(printers);
    // When current is not in the list, the box stays on its first entry, which addItems selected.
    if (printers.contains(current)) cboPrinter->setCurrentText(current);
    lblNoPrinter = new QLabel(texts.noPrinter, this);
    lblNoPrinter->setObjectName(QStringLiteral("lblNoPrinter"));
    lblNoPrinter->setWordWrap(true);
    lblNoPrinter->setVisible(printers.isEmpty());
    cboPrinter->setVisible(!printers.isEmpty());

    txtCopies = new QSpinBox(this);
    txtCopies->setObjectName(QStringLiteral("txtCopies"));
    // A new spin box holds 0; the range pulls it up to 1, so one copy is the default.
    txtCopies->setRange(1, 999);

    optAll = new QRadioButton(texts.allPages, this);
    optAll->setObjectName(QStringLiteral("optAll"));
    optAll->setChecked(true);
    optRange = new QRadioButton(texts.pages, this);
    optRange->setObjectName(QStringLiteral("optRange"));
    txtFrom = new QSpinBox(this);
    txtFrom->setObjectName(QStringLiteral("txtFrom"));
    txtFrom->setRange(1, pages);
    txtTo = new QSpinBox(this);
    txtTo->setObjectName(QStringLiteral("txtTo"));
    txtTo->setRange(1, pages);
    // txtFrom already stands at 1 through its range, so choosing "pages" starts out as the whole
    // document.
    txtTo->setValue(pages);
    // optRange starts unchecked and emits no toggled signal for that, so the boxes' first state is
    // set by hand.
    txtFrom->setEnabled(false);
    txtTo->setEnabled(false);
    connect(optRange, &QRadioButton::toggled, this, [this](bool on) {
        txtFrom->setEnabled(on);
        txtTo->setEnabled(on);
    });
    // A range never runs backwards: moving one end past the other takes it along.
    connect(txtFrom, &QSpinBox::valueChanged, this, [this](int v) {
        // With 2 to 5 chosen, moving the start to 7 sets the end to 7 as well. The other handler
        // then finds 7 and 7 and does nothing, so the two cannot chase each other.
        if (txtTo->value() < v) txtTo->setValue(v);
    });
    connect(txtTo, &QSpinBox::valueChanged, this, [this](int v) {
        if (txtFrom->value() > v) txtFrom->setValue(v);
    });

    auto* buttons = new QDialogButtonBox(this);
    cmdOK = buttons->addButton(texts.ok, QDialogButtonBox::AcceptRole);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdOK->setEnabled(!printers.isEmpty());
    cmdCancel = buttons->addButton(texts.cancel, QDialogButtonBox::RejectRole);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* range = new QHBoxLayout;
    range->addWidget(optRange);
    range->addWidget(txtFrom);
    range->addWidget(new QLabel(texts.to, this));
    range->addWidget(txtTo);
    range->addStretch(1);
    auto* form = new QFormLayout;
    auto* printer = new QVBoxLayout;
    printer->addWidget(cboPrinter);
    printer->addWidget(lblNoPrinter);
    form->addRow(texts.printer, printer);
    form->addRow(texts.copies, txtCopies);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(optAll);
    lay->addLayout(range);
    lay->addStretch(1);
    lay->addWidget(buttons);
}

void PrintSetup::apply(QPrinter& printer) const {
    // Printing goes to the printer itself, whatever the printer held before.
    printer.setOutputFileName(QString());
    printer.setPrinterName(cboPrinter->currentText());
    printer.setCopyCount(txtCopies->value());
    if (optRange->isChecked()) {
        printer.setPrintRange(QPrinter::PageRange);
        // Both ends are 1-based and inclusive, and the handlers in the constructor keep the first
        // from exceeding the last.
        printer.setFromTo(txtFrom->value(), txtTo->value());
    } else {
        // The QPrinter may still hold a range from an earlier print, so both the mode and the page
        // numbers are reset.
        printer.setPrintRange(QPrinter::AllPages);
        printer.setFromTo(0, 0);
    }
}

bool choosePrinter(QPrinter& printer, int pageCount, const QString& title, const PrintTexts& texts, QWidget* parent) {
    // A printer already set on the QPrinter is offered again before the system's default.
    const QString current = printer.printerName().isEmpty() ? QPrinterInfo::defaultPrinterName() : printer.printerName();
    PrintSetup dlg(QPrinterInfo::availablePrinterNames(), current, pageCount, title, texts, parent);
    // The count test also covers a dialog accepted by some way other than its disabled OK button:
    // no empty printer name is applied.
    if (dlg.exec() != QDialog::Accepted || dlg.cboPrinter->count() == 0) return false;
    dlg.apply(printer);
    return true;
}

} // namespace kva::report
