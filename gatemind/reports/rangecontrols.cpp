#include "gatemind/reports/rangecontrols.h"

#include "common/ui/dateedit.h"
#include "gatemind/core/words.h"
#include "gatemind/windows/dialogkit.h"
#include "platform/clock.h"

#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>

namespace gm::reports {

using kit::named;
using Module1::GetWord;

RangeControls RangeControls::build(QWidget* parent, QGridLayout* grid) {
    RangeControls c;
    const QDateTime now = kva::appClock().now();
    c.opDate = named<QRadioButton>(parent, "opDate");
    c.opDate->setText(GetWord(424));
    c.DTPDate = named<kva::DateEdit>(parent, "DTPDate");
    c.DTPDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    c.DTPDate->setDate(now.date());
    c.opPeriod = named<QRadioButton>(parent, "opPeriod");
    c.opPeriod->setText(GetWord(425));
    c.DTPStart = named<kva::DateTimeEdit>(parent, "DTPStart");
    c.DTPEnd = named<kva::DateTimeEdit>(parent, "DTPEnd");
    for (kva::DateTimeEdit* e : {c.DTPStart, c.DTPEnd}) {
        e->setDisplayFormat(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        e->setDateTime(now);
    }
    grid->addWidget(c.opDate, 0, 0);
    grid->addWidget(c.DTPDate, 0, 1);
    grid->addWidget(c.opPeriod, 1, 0);
    grid->addWidget(c.DTPStart, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("～"), parent), 1, 2);
    grid->addWidget(c.DTPEnd, 1, 3);
    return c;
}

bool RangeControls::ticked() const { return opDate->isChecked() || opPeriod->isChecked(); }

std::optional<RecordRange> RangeControls::chosen() {
    if (opDate->isChecked()) {
        const std::optional<QDate> day = DTPDate->value();
        if (day) return RecordRange::day(*day);
    } else if (opPeriod->isChecked()) {
        const std::optional<QDateTime> from = DTPStart->value();
        if (!from) return std::nullopt;
        const std::optional<QDateTime> to = DTPEnd->value();
        if (to) return RecordRange::period(*from, *to);
    }
    return std::nullopt;
}

} // namespace gm::reports
