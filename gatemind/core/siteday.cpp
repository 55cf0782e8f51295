/*
 * Keeps one shared day in a database table and compares a console's own clock day with it.
 * readSiteDay loads the row into a SiteDay, stanceOf judges a clock against it, nextSiteDay works
 * out what a new look leaves behind, and writeSiteDay replaces the row. ensureSiteDayTable has to
 * run before writeSiteDay, whose insert names columns an older table may lack. The judging
 * functions touch no database, so the row is the only state consoles share. siteDayText and
 * siteDayQuestion turn a stance into wording for the operator.
 */
#include "gatemind/core/siteday.h"

#include "gatemind/core/conversions.h"
#include "gatemind/core/words.h"
#include "platform/db.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>
#include <QTimeZone>

namespace gm::cardrights {

namespace {

// Each row holds a word number and its Traditional Chinese, Simplified Chinese and English text.
// The placeholders are filled by number, so a translation may reorder or repeat them, but %1, %2
// and %3 must mean the same in all three.
const OwnWord kSiteDayWords[] = {
    {kWordSiteDayLater,
     "本電腦時鐘顯示 %1，但%3已經以 %2 檢查過卡片日期：兩個日期判斷不同的卡號都不會刪除或上傳，"
     "直到本時鐘到達 %2，或操作員確認哪一個時鐘正確",
     "本电脑时钟显示 %1，但%3已经以 %2 检查过卡片日期：两个日期判断不同的卡号都不会删除或上传，"
     "直到本时钟到达 %2，或操作员确认哪一个时钟正确",
     "This computer's clock reads %1, but %3 already looked at card dates for %2: no card the two days judge "
     "apart is deleted or uploaded until this clock reaches %2 or an operator says which clock is right"},
    {kWordSiteDayConfirmed,
     "本電腦時鐘顯示 %1，但操作員已在%3確認本場所的日期是 %2：本主控台依 %2 運作，"
     "兩個日期判斷不同的卡號都不會刪除或上傳，直到本時鐘調正，或操作員在此確認本時鐘正確",
     "本电脑时钟显示 %1，但操作员已在%3确认本场所的日期是 %2：本主控台依 %2 运作，"
     "两个日期判断不同的卡号都不会删除或上传，直到本时钟调正，或操作员在此确认本时钟正确",
     "This computer's clock reads %1, but an operator at %3 confirmed %2 as the site's day: this console keeps "
     "to %2, and no card the two days judge apart is deleted or uploaded until this clock is put right or an "
     "operator here says it is right"},
    {kWordSiteDayQuestion,
     "本電腦時鐘顯示 %1，但%3已經以 %2 檢查過卡片日期。可能是該主控台的時鐘或時區比本電腦快，"
     "也可能是本時鐘慢了（停電後時鐘電池沒電，或時鐘被調回）。\n\n本電腦的時鐘正確嗎？\n"
     "是：本場所的日期是 %1：本主控台會把每個控制器恢復為該日的狀態（上傳 %1 有效的卡號，刪除其餘卡號），"
     "%3下次檢查時也依 %1。\n否：兩個日期判斷不同的卡號都不傳送；請調正本電腦的時鐘，或等本時鐘到達 %2。",
     "本电脑时钟显示 %1，但%3已经以 %2 检查过卡片日期。可能是该主控台的时钟或时区比本电脑快，"
     "也可能是本时钟慢了（停电后时钟电池没电，或时钟被调回）。\n\n本电脑的时钟正确吗？\n"
     "是：本场所的日期是 %1：本主控台会把每个控制器恢复为该日的状态（上传 %1 有效的卡号，删除其余卡号），"
     "%3下次检查时也依 %1。\n否：两个日期判断不同的卡号都不发送；请调正本电脑的时钟，或等本时钟到达 %2。",
     "This computer's clock reads %1, but %3 already looked at card dates for %2. Either that console's clock or "
     "time zone runs ahead of this one, or this clock is behind (a flat clock battery after a power cut, a clock "
     "put back).\n\nIs this computer's clock right?\nYes: %1 is the site's day: this console puts every door "
     "back to it (the cards valid on %1 uploaded, the others deleted), and %3 keeps to %1 at its next look.\n"
     "No: nothing the two days judge apart is sent; put this computer's clock right, or wait until it reaches %2."},
    {kWordSiteDayQuestionAhead,
     "本電腦時鐘顯示 %1，但操作員已在%3確認本場所的日期是 %2：本電腦的時鐘或時區比它快。\n\n"
     "本電腦的時鐘正確嗎？\n是：本場所的日期是 %1：本主控台會把每個控制器改為該日的狀態，並詢問%3。\n"
     "否：本主控台依 %2 運作；請調正本電腦的時鐘或時區。",
     "本电脑时钟显示 %1，但操作员已在%3确认本场所的日期是 %2：本电脑的时钟或时区比它快。\n\n"
     "本电脑的时钟正确吗？\n是：本场所的日期是 %1：本主控台会把每个控制器改为该日的状态，并询问%3。\n"
     "否：本主控台依 %2 运作；请调正本电脑的时钟或时区。",
     "This computer's clock reads %1, but an operator at %3 confirmed %2 as the site's day: this computer's clock "
     "or time zone runs ahead of it.\n\nIs this computer's clock right?\nYes: %1 is the site's day: this "
     "console puts every door to it, and %3 is asked in turn.\nNo: this console keeps to %2; put this "
     "computer's clock or time zone right."},
    {kWordPutClockRight,
     "操作員已確認%3的時鐘正確（%2）：請調正本電腦的時鐘（目前顯示 %1）；在此之前，兩個日期判斷不同的卡號都不會刪除或上傳",
     "操作员已确认%3的时钟正确（%2）：请调正本电脑的时钟（目前显示 %1）；在此之前，两个日期判断不同的卡号都不会删除或上传",
     "An operator said the clock of %3 is right (%2): put this computer's clock right (it reads %1); until then "
     "no card the two days judge apart is deleted or uploaded"},
    {kWordSiteDayClick, "按此處確認哪一個時鐘正確。", "按此处确认哪一个时钟正确。",
     "Click here to say which clock is right."},
    {kWordAnotherConsole, "另一個主控台", "另一个主控台", "another console"},
    {kWordConsoleOn, "%1（%2）上的主控台", "%1（%2）上的主控台", "the console on %1 (%2)"},
    {kWordConsoleOnHost, "%1 上的主控台", "%1 上的主控台", "the console on %1"},
    {kWordThisConsole, "本主控台", "本主控台", "this console"},
};

// The SQL strings below spell this name out again, so a rename has to change both.
const char kSiteDayTable[] = "DisableDateLook";

// A column the table lacks reads as empty text, which is how a row from an older table comes out
// as a console not known.
QString siteDayField(const QSqlRecord& r, const char* name) {
    const int i = r.indexOf(QLatin1String(name));
    return i < 0 ? QString() : Module1::StoredText(r.value(i)).trimmed();
}

// A missing column and a value that is not a day both give an invalid date, so callers have one
// case to test.
QDate siteDayDate(const QSqlRecord& r, const char* name) {
    const int i = r.indexOf(QLatin1String(name));
    if (i < 0) return {};
    const Module1::CardDate d = Module1::CardDate::read(r.value(i));
    return d.isDay() ? d.day() : QDate();
}

} // namespace

QString siteDayWord(int n) { return wordOrOwn(n, kSiteDayWords); }

LookConsole LookConsole::self() {
    return {QSysInfo::machineHostName(), QString::fromUtf8(QTimeZone::systemTimeZoneId())};
}

// Two empty hosts do not match, so two unknown consoles are never taken for one. The zone is
// compared exactly: the same machine under another zone ID counts as a different console, since
// its clock may read another day.
bool LookConsole::sameAs(const LookConsole& other) const {
    return !host.isEmpty() && host.compare(other.host, Qt::CaseInsensitive) == 0 && zone == other.zone;
}

QString LookConsole::name() const {
    if (host.isEmpty()) return siteDayWord(kWordAnotherConsole);
    if (sameAs(self())) return siteDayWord(kWordThisConsole);
    // Passing both values in one arg call fills them in a single pass, so a percent sign in the
    // machine name is not taken for a placeholder.
    return zone.isEmpty() ? siteDayWord(kWordConsoleOnHost).arg(host)
                          : siteDayWord(kWordConsoleOn).arg(host, zone);
}

std::optional<SiteDay> readSiteDay(const QSqlDatabase& db, QString* error) {
    if (error) error->clear();
    SiteDay out;
    // No table yet is a successful read with an invalid day, which stanceOf treats as agreement;
    // nullopt is kept for a failed query.
    if (!kva::db::tableExists(db, QLatin1String(kSiteDayTable))) return out;
    // Prepared afresh: another console may add the columns meanwhile.
    QSqlQuery q(db);
    // Selecting every column without naming any lets a table that has only LookedOn and Rule be
    // read too.
    if (!kva::db::exec(q, QStringLiteral("SELECT * FROM \"DisableDateLook\""), {}, error)) return std::nullopt;
    while (q.next()) {
        const QSqlRecord r = q.record();
        const QDate day = siteDayDate(r, "LookedOn");
        // Keeps the latest readable day: rows for 1, 3 and 2 May leave 3 May. Of two rows for the
        // same day the first one read stays, and a row without a valid day is passed over.
        if (!day.isValid() || (out.day.isValid() && day <= out.day)) continue;
        out.day = day;
        out.by = {siteDayField(r, "Console"), siteDayField(r, "Zone")};
        out.confirmed = siteDayField(r, "Confirmed") == QLatin1String("1");
        out.aheadTo = out.confirmed ? siteDayDate(r, "AheadTo") : QDate();
        // Holds the rule that aheadTo is either invalid or later than day; a stored value that
        // breaks it is dropped.
        if (out.aheadTo.isValid() && out.aheadTo <= day) out.aheadTo = QDate();
    }
    return out;
}

bool ensureSiteDayTable(const QSqlDatabase& db, QString* error) {
    // Creates just the two oldest columns; the loop below adds the others, so new and old tables
    // take the same path.
    if (!kva::db::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS \"DisableDateLook\" (\"LookedOn\" VARCHAR(10),"
                                          " \"Rule\" VARCHAR(20))"),
                       {}, error))
        return false;
    const struct {
        const char* name;
        const char* type;
    } columns[] = {{"Rule", "VARCHAR(20)"},
                   {"Console", "VARCHAR(255)"},
                   {"Zone", "VARCHAR(64)"},
                   {"Confirmed", "INTEGER"},
                   {"AheadTo", "VARCHAR(10)"}};
    for (const auto& c : columns) {
        // Skipping columns already there makes the call repeatable, and lets it finish a table
        // that has only some of them.
        if (kva::db::columnExists(db, QLatin1String(kSiteDayTable), QLatin1String(c.name))) continue;
        // Column names and types cannot be bound as values, so they are put into the statement
        // text; they come only from the fixed list above.
        if (!kva::db::exec(db, QStringLiteral("ALTER TABLE \"DisableDateLook\" ADD COLUMN \"%1\" %2")
                                   .arg(QLatin1String(c.name), QLatin1String(c.type)),
                           {}, error))
            return false;
    }
    return true;
}

bool writeSiteDay(const QSqlDatabase& db, const SiteDay& site, const QString& rule, QString* error) {
    auto orNull = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    // The insert runs only if the delete worked. If the insert then fails, the old row is already
    // gone within the transaction, so the caller has to roll back to keep it.
    return kva::db::exec(db, QStringLiteral("DELETE FROM \"DisableDateLook\""), {}, error) &&
           kva::db::exec(db,
                         QStringLiteral("INSERT INTO \"DisableDateLook\" (\"LookedOn\", \"Rule\", \"Console\", \"Zone\","
                                        " \"Confirmed\", \"AheadTo\") VALUES (?, ?, ?, ?, ?, ?)"),
                         {site.day.toString(Qt::ISODate), rule, orNull(site.by.host), orNull(site.by.zone),
                          site.confirmed ? 1 : 0,
                          site.aheadTo.isValid() ? QVariant(site.aheadTo.toString(Qt::ISODate)) : QVariant()},
                         error);
}

DayStance stanceOf(const SiteDay& site, const QDate& clockDay, const LookConsole& me) {
    // With no look recorded, or no valid clock day, there is nothing to compare.
    if (!site.day.isValid() || !clockDay.isValid()) return DayStance::Agrees;
    // A later site day counts whether or not it was confirmed, and even when this same console
    // wrote it, as after its clock was put back.
    if (site.day > clockDay) return DayStance::Behind;
    // Say another console confirmed 10 May with aheadTo 12 May. A clock at 11 or 12 May is Ahead,
    // while 13 May lies past the range and Agrees. The confirming console itself is exempt, so its
    // own move to 11 May is an ordinary next day.
    if (site.day < clockDay && site.confirmed && site.aheadTo.isValid() && clockDay <= site.aheadTo &&
        !site.by.sameAs(me))
        return DayStance::Ahead;
    return DayStance::Agrees;
}

SiteDay nextSiteDay(const SiteDay& before, const QDate& day, const LookConsole& me, bool confirmed) {
    SiteDay next;
    next.day = day;
    next.by = me;
    // A confirmation counts only against a different day. Confirming 10 May over 12 May sets
    // aheadTo to 12 May; confirming 12 May over 10 May leaves aheadTo invalid.
    if (confirmed && before.day.isValid() && before.day != day) {
        next.confirmed = true;
        // Over a later day, that day was a clock's ahead of this one.
        if (before.day > day) next.aheadTo = before.day;
        return next;
    }
    // Keeps the whole earlier row, so a second console looking for the same day neither takes over
    // the first one's name nor clears its confirmation.
    if (before.day == day) {
        next = before;
        return next;
    }
    // Only the confirming console carries its confirmation forward. A look for a different day by
    // another console falls through and is stored unconfirmed, without aheadTo.
    if (before.confirmed && before.by.sameAs(me)) {
        next.confirmed = true;
        // Keeps the distance between the two days: 10 May with aheadTo 12 May is a gap of 2, so a
        // look for 11 May moves aheadTo to 13 May.
        if (before.aheadTo.isValid() && before.day.isValid())
            next.aheadTo = day.addDays(before.day.daysTo(before.aheadTo));
    }
    return next;
}

QString siteDayText(DayStance stance, const QDate& clockDay, const SiteDay& site, bool toldOtherRight) {
    // Slashes are for display only; the table holds the ISO form with hyphens.
    const QString clock = clockDay.toString(QStringLiteral("yyyy/MM/dd"));
    const QString siteDay = site.day.toString(QStringLiteral("yyyy/MM/dd"));
    const QString other = site.by.name();
    // Tested before the stance, so the request to correct this clock is returned even for Agrees.
    if (toldOtherRight) return siteDayWord(kWordPutClockRight).arg(clock, siteDay, other);
    switch (stance) {
    case DayStance::Agrees: return QString();
    case DayStance::Behind: return siteDayWord(kWordSiteDayLater).arg(clock, siteDay, other);
    case DayStance::Ahead: return siteDayWord(kWordSiteDayConfirmed).arg(clock, siteDay, other);
    }
    return QString();
}

QString siteDayQuestion(DayStance stance, const QDate& clockDay, const SiteDay& site) {
    const QString clock = clockDay.toString(QStringLiteral("yyyy/MM/dd"));
    const QString siteDay = site.day.toString(QStringLiteral("yyyy/MM/dd"));
    switch (stance) {
    // An empty string means there is nothing to ask. The other two cases fill the placeholders in
    // the same order as siteDayText: clock day, site day, console.
    case DayStance::Agrees: return QString();
    case DayStance::Behind: return siteDayWord(kWordSiteDayQuestion).arg(clock, siteDay, site.by.name());
    case DayStance::Ahead: return siteDayWord(kWordSiteDayQuestionAhead).arg(clock, siteDay, site.by.name());
    }
    return QString();
}

} // namespace gm::cardrights
