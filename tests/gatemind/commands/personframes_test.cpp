// The person and group-rights frames as tables: the card field, which form
// each model and card length take, every form's bytes, the name and date
// fields on a Traditional and a Simplified site, the reading of replies,
// the send rule and the rights masks.
#include "common/codepage.h"
#include "gatemind/commands/personframes.h"
#include "tests/wirecodec/codec_loader.h"

#include <gtest/gtest.h>

using namespace gm::ViewJobs;

namespace {

// Gives the expected name bytes of a frame. A double-byte character is two bytes here, so three
// such characters and two spaces make an 8-byte field.
QByteArray big5(const QString& s) { return kva::encodeLegacy(s, "BIG5"); }

} // namespace

TEST(PersonFrames, CardFieldByCardDigits) {
    // A long card keeps its last digits, 23456789 of 0123456789 at eight digits. A six-digit door
    // still gets a four-character field. Only the four-digit row fills a short card with zeros (12
    // becomes 0012); at eight digits 12345 stays five characters long. The eleven-digit row loses
    // its letter and ends in an added 0, which makes ten characters. Digit counts 0 and 5 give an
    // empty field.
    const struct {
        int digits;
        const char *id, *field;
    } cases[] = {
        {6, "00012345", "2345"},         {4, "12", "0012"},      {4, "123456", "3456"},
        {10, "0123456789", "23456789"},  {8, "0123456789", "23456789"},
        {8, "12345", "12345"},           {11, "A123456789", "1234567890"},
        {0, "12345678", ""},             {5, "12345678", ""},
    };
    for (const auto& c : cases) {
        // KnownCardDigits must agree with CardField: it is true exactly where the field is not
        // empty, so a new card length has to be added to both.
        EXPECT_EQ(CardField(c.id, c.digits), c.field) << c.digits << " " << c.id;
        // No card field: the person upload sends nothing to such a door.
        EXPECT_EQ(KnownCardDigits(c.digits), *c.field != 0) << c.digits;
    }
}

TEST(PersonFrames, FormByModelCardDigitsModeAndDoor) {
    using F = PersonForm;
    using S = PersonStatus;
    // One row stands for every pairing of its types and digits, so the row with types 1, 5, 6 and
    // digits 8, 10 makes six checks. Mode, showName and ruz are the same for all of them.
    struct Case {
        std::initializer_list<int> types;
        std::initializer_list<int> digits;
        bool mode, showName;
        const char* ruz;
        FormChoice want;
    };
    // On longer cards the flags decide. Type 2 takes the library form with the personal mode, but
    // F2 when the mode is off and names are shown. Type 4 uses a form of its own only in the rows
    // without names; with names shown it falls back to the library form with legal and limits.
    const Case cases[] = {
        // Four-digit cards: the short library form with legal and limits, the mode ignored.
        {{1, 2, 4, 5, 6}, {4}, true, true, "011111111", {F::PmCommand, S::LegalLimits}},
        // Six digits: type 2 alone carries the personal mode.
        {{2}, {6}, true, false, "", {F::PmCommand, S::Mode}},
        {{1, 4, 5, 6}, {6}, true, true, "011111111", {F::PmCommand, S::LegalLimits}},
        {{1, 2, 4, 5, 6}, {6}, false, false, "", {F::PmCommand, S::LegalLimits}},
        // Longer cards.
        {{2}, {8, 10, 11, 0}, true, true, "", {F::PmCommandOver, S::Mode}},
        {{2}, {8, 10}, false, true, "", {F::F2, S::None}},
        {{1, 2, 5, 6}, {8, 10, 11}, false, false, "", {F::PmCommandOver, S::LegalLimits}},
        {{1, 5, 6}, {8, 10}, true, true, "", {F::PmCommandOver, S::Mode39}},
        {{4}, {8, 10}, true, false, "01001", {F::F4a, S::None}},
        {{4}, {8, 10}, false, false, "00001", {F::F4b, S::None}},
        {{4}, {8, 10}, true, true, "", {F::PmCommandOver, S::LegalLimits}},
        // The models with forms of their own, whatever the card length.
        {{3}, {4, 6, 8}, true, true, "", {F::F3, S::None}},
        {{7, 11}, {4, 6, 8, 10}, false, true, "", {F::None, S::None}},
        {{8, 9, 13}, {4, 6, 8, 11}, true, true, "", {F::ByGroup, S::None}},
        {{10}, {4, 8}, false, false, "", {F::F10, S::None}},
        {{12}, {6, 10}, true, false, "", {F::F12, S::None}},
    };
    // A whole row fails on the same source line, so the message has to name the type and card
    // length that broke.
    for (const Case& c : cases)
        for (int type : c.types)
            for (int digits : c.digits)
                EXPECT_EQ(ChoosePersonForm(type, digits, c.mode, c.showName, c.ruz), c.want)
                    << "type " << type << ", " << digits << " digits, mode " << c.mode << ", ruz " << c.ruz;
}

TEST(PersonFrames, EveryFormByteForByte) {
    // The library forms are built through this codec, so without one the table cannot run; hence
    // the assertion that ends the test.
    const std::unique_ptr<kva::wire::IPotocol> codec = kva::test::newCodec();
    ASSERT_TRUE(codec);
    PersonValues base;
    base.address = "07";
    base.card = "12345678";
    base.pin = "4321";
    base.zone = "05";
    base.group = "3";
    base.legal = true;
    base.limits = false;
    base.name = QString::fromUtf8("陳大文");
    base.empId = "123";
    base.endDate = QDate(2025, 6, 30);
    base.showName = 1;
    base.codePage = "BIG5";
    // Works on a copy of base, so each row changes only the values it names and no change leaks
    // into the next row.
    auto with = [&](auto change) {
        PersonValues v = base;
        change(v);
        return v;
    };
    using F = PersonForm;
    using S = PersonStatus;
    // The expected frames are split into literals at the field borders: lead byte and address,
    // card, zone or group, status, PIN, then the rest. With legal true and limits false the status
    // is 10. Mode 19 goes out unchanged under Mode but as 39 under Mode39. In F10 the legal digit
    // becomes 9 when anti-passback is set as well, and group 3 is sent as 03.
    const struct Case {
        const char* what;
        FormChoice choice;
        PersonValues values;
        QByteArray frame;
    } cases[] = {
        {"library, four digits", {F::PmCommand, S::LegalLimits}, with([](auto& v) { v.card = "2345"; }),
         "\x08PM07" "2345" "05" "10" "4321" "G\r\n"},
        {"library, type 2 with mode 19", {F::PmCommandOver, S::Mode}, with([](auto& v) { v.mode = "19"; }),
         "\x12PM07" "12345678" "05" "19" "4321" "G\r\n"},
        {"library, type 1 with mode 19", {F::PmCommandOver, S::Mode39}, with([](auto& v) { v.mode = "19"; }),
         "\x12PM07" "12345678" "05" "39" "4321" "G\r\n"},
        {"F2: a three-character name fills 8 byte columns", {F::F2, S::None}, base,
         "\x14PM07" "00000000" "12345678" "05" "1" "0" "4321" + big5(QString::fromUtf8("陳大文  ")) + "GGGGGG\r\n"},
        {"F3 legal", {F::F3, S::None}, with([](auto& v) { v.card = "2345"; }), "\x06MM07" "6666" "2345" "G"},
        {"F3 not legal", {F::F3, S::None}, with([](auto& v) { v.card = "2345"; v.legal = false; }),
         "\x06MM07" "7777" "2345" "G"},
        {"F4a: validity date", {F::F4a, S::None}, base,
         "\x14PM07" "12345678" "05" "10" "4321" "25063000" "12345678" "GGGGGGGGGG\r\n"},
        {"F4b: number and name, 8 characters each", {F::F4b, S::None}, with([](auto& v) { v.name = "Lin"; }),
         "\x14PM07" "12345678" "05" "10" "4321" "123     " "Lin     " "GGGGGGGGGG\r\n"},
        {"F10: anti-passback and legal give 9", {F::F10, S::None}, with([](auto& v) { v.antiPassback = true; }),
         "\x13PM07" "12345678" "03" "9" "0" "4321" "25063000" "11000000GGGGGGG\r\n"},
        {"F10: neither gives 0, no date gives the short field", {F::F10, S::None},
         with([](auto& v) { v.legal = false; v.limits = true; v.endDate = QDate(); }),
         "\x13PM07" "12345678" "03" "0" "1" "4321" "00" "11000000GGGGGGG\r\n"},
        {"F4a: no date gives the short field", {F::F4a, S::None}, with([](auto& v) { v.endDate = QDate(); }),
         "\x14PM07" "12345678" "05" "10" "4321" "00" "12345678" "GGGGGGGGGG\r\n"},
        {"F12: number filled to 8, 8-column name", {F::F12, S::None}, base,
         "\x14PM07" "12345678" "05" "10" "4321" "00000123" + big5(QString::fromUtf8("陳大文  ")) + "GGGGGGGGGG\r\n"},
        {"group form", {F::ByGroup, S::None}, with([](auto& v) { v.ruzividu = "010000000"; }),
         "\x14PM07" "12345678" "03" "1" "0" "4321" "25063000" + big5(QString::fromUtf8("陳大文  ")) + "GGGGGGG\r\n"},
        {"group form, a right without a value is none", {F::ByGroup, S::None},
         with([](auto& v) { v.legal = false; v.showName = 0; }),
         "\x14PM07" "12345678" "03" "0" "0" "4321" "00000000" "12345678" "GGGGGGG\r\n"},
        {"no frame", {F::None, S::None}, base, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BuiltFrame f = PersonFrame(c.choice, c.values, codec.get());
        // This loop passes on an empty list, so the count below is what proves that a span was
        // reported at all.
        EXPECT_EQ(f.bytes, c.frame);
        // Own frames name where their PIN stands, so traces can hide it.
        for (const gm::TraceSpan& s : f.pin) EXPECT_EQ(f.bytes.mid(s.offset, s.length), c.values.pin.toLatin1());
        // The library forms carry a PIN but report no span for it, and the F3 frame holds no PIN.
        // The empty frame has nothing to mark. Every other form must report exactly one span.
        const bool own = !f.bytes.isEmpty() && c.choice.form != F::PmCommand && c.choice.form != F::PmCommandOver &&
                         c.choice.form != F::F3;
        EXPECT_EQ(f.pin.size(), own ? 1 : 0);
    }
    // A card the four-digit form cannot take is refused, not sent mangled.
    EXPECT_THROW(PersonFrame({F::PmCommand, S::LegalLimits}, with([](auto& v) { v.card = "12A4"; }), codec.get()),
                 kva::wire::FrameArgumentError);
}

// Both name fields on a Traditional (Big5) and a Simplified (GBK) site: a
// double-byte character takes two columns, a character the code page lacks
// goes out as "?" and takes one.
TEST(PersonFrames, NameFieldsCountColumnsInTheSitesCodePage) {
    // Filling counts columns: on the Big5 site the second name has one lost character and two
    // double-byte ones, 1 + 2 + 2 = 5 columns, so three spaces follow. Ten Latin letters are cut
    // to eight, yet five double-byte characters stay whole at ten columns. The group field puts
    // the space before a seven-letter name, strips outer spaces and gives 12345678 when names are
    // off; the LCD field does none of this.
    const struct {
        const char* codePage;
        const char* name;
        int showName;
        const char* group;  // the group form's field
        const char* lcd;    // type 12's field
    } cases[] = {
        {"BIG5", "陳大文", 1, "陳大文  ", "陳大文  "},
        {"GBK", "陈大文", 1, "陈大文  ", "陈大文  "},
        {"BIG5", "陈大文", 1, "陈大文   ", "陈大文   "},  // 陈 is no Big5 character
        {"BIG5", "Abcdefg", 1, " Abcdefg", "Abcdefg "},
        {"GBK", "Abcdefghij", 1, "Abcdefgh", "Abcdefgh"},
        {"BIG5", "歐陽娜娜子", 1, "歐陽娜娜子", "歐陽娜娜子"},
        {"GBK", "欧阳娜娜子", 1, "欧阳娜娜子", "欧阳娜娜子"},
        {"BIG5", "王小明", 0, "12345678", "王小明  "},
        {"GBK", "  李四  ", 1, "李四    ", "  李四  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.codePage) + " " + c.name);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(GroupNameField(name, c.showName, c.codePage), QString::fromUtf8(c.group));
        EXPECT_EQ(LcdNameField(name, c.codePage), QString::fromUtf8(c.lcd));
    }
    EXPECT_EQ(DisplayWidth(QString::fromUtf8("陳大文"), "BIG5"), 6);
    EXPECT_EQ(DisplayWidth(QString::fromUtf8("陈大文"), "GBK"), 6);
    // With the last argument true the control character takes no column, which leaves a and b. The
    // literal is split because the b would otherwise be read as part of the hex escape.
    EXPECT_EQ(DisplayWidth(QString::fromUtf8("a\x01" "b"), "BIG5", true), 2);
    // The short field fills to five characters, while a name of four double-byte characters comes
    // back as it is.
    EXPECT_EQ(ShortNameField("Lin"), "Lin  ");
    EXPECT_EQ(ShortNameField(QString::fromUtf8("歐陽娜娜")), QString::fromUtf8("歐陽娜娜"));
    EXPECT_EQ(Text8("Christopher"), "Christop");
}

TEST(PersonFrames, DateFields) {
    // Validity wins over the employee number: with validity on, the number is not used even when
    // the date is missing, and the field is all zeros. With validity off the number is filled to
    // eight digits, or zeros are sent if it is not to be shown. A normal date is year, month, day
    // and 00; the year 2199 does not fit that pattern and gives month, day and 0099.
    const struct {
        QDate end;
        const char *validity, *showEmp, *empId, *field;
    } cases[] = {
        {QDate(2199, 12, 31), "1", "0", "", "12310099"},
        {QDate(2025, 6, 30), "1", "1", "9", "25063000"},
        {QDate(), "1", "1", "123", "00000000"},
        {QDate(2025, 6, 30), "0", "1", "123", "00000123"},
        {QDate(2025, 6, 30), "0", "0", "123", "00000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GroupDateField(c.end, c.validity, c.showEmp, c.empId), c.field) << c.field;
    EXPECT_EQ(ShortDateField(QDate(2025, 6, 30)), "25063000");
    // Unlike the group form's eight zeros, a missing date shrinks this field to two characters, so
    // the frame itself gets shorter.
    EXPECT_EQ(ShortDateField(QDate()), "00");
}

TEST(PersonFrames, RepliesAreReadByTheVerdictTable) {
    // A G in the reply means success. Silence counts as complete for types 6 and 11 but as no
    // response for 7 and 9. An answer without G is a failure for a person with the legal right;
    // without that right the verdict is Inquire, which the inquiry frame below serves.
    const struct {
        QByteArray reply;
        int type;
        bool legal;
        PersonReply want;
    } cases[] = {
        {"\x02" "01TG\r\n", 9, true, PersonReply::Succeed},
        {"G", 3, false, PersonReply::Succeed},
        {"", 11, true, PersonReply::Complete},
        {"", 6, false, PersonReply::Complete},
        {"", 9, true, PersonReply::NoResponse},
        {"", 7, true, PersonReply::NoResponse},
        {"\x02" "01T\r\n", 9, true, PersonReply::Failed},
        {"\x02" "01T\r\n", 9, false, PersonReply::Inquire},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JudgePersonReply(c.reply, c.type, c.legal), c.want) << c.reply.toStdString() << " " << c.type;
    EXPECT_EQ(InquiryFrame("07", "0012345678"), "\x09PI07" "0012345678" "G\r\n");
    // The inquiry is judged the other way round from an upload: a reply that repeats the card is a
    // failure, and one without it is a success. Silence proves neither.
    EXPECT_EQ(JudgeInquiryReply("\x02TPI07" "0012345678" "05", "0012345678"), gm::Verdict::Failed);
    EXPECT_EQ(JudgeInquiryReply("", "0012345678"), gm::Verdict::NoResponse);
    EXPECT_EQ(JudgeInquiryReply("\x02" "07T", "0012345678"), gm::Verdict::Succeed);
}

TEST(PersonFrames, SendRule) {
    EXPECT_EQ(PersonSendRule(3), (SendRule{1, 0, 0}));
    EXPECT_EQ(PersonSendRule(11), (SendRule{1, 0, 0}));
    // Four sends, a pause of 2000 ms, then up to seven more, so a silent controller gets eleven.
    EXPECT_EQ(PersonSendRule(9), (SendRule{4, 2000, 7}));
    // Any answer during the first four sends, even a refusal, rules out the second round, so the
    // fifth scripted T is never fetched. The G after the pause comes on the sixth send, the second
    // one of the later round.
    const struct {
        const char* what;
        int type;
        std::vector<QByteArray> replies;  // one per send, then silence
        int stopAfter;                    // sends before the stop (-1: none)
        int sends;
        qint64 paused;
        bool stopped;
    } cases[] = {
        {"silent: four, a pause, seven more", 9, {}, -1, 11, 2000, false},
        {"a refusal ends it after four", 9, {"T", "T", "T", "T", "T"}, -1, 4, 0, false},
        {"G on the second send", 9, {"T", "TG"}, -1, 2, 0, false},
        {"G after the pause", 9, {"", "", "", "", "", "G"}, -1, 6, 2000, false},
        {"one send on type 3", 3, {}, -1, 1, 0, false},
        {"a stop ends it before the next send", 9, {}, 2, 2, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int sent = 0;
        qint64 paused = 0;
        // The first callback counts a send whether it returns a scripted reply or silence. The
        // pause is only added up, not waited for, so the table runs without delay. The stop is
        // asked from the same counter, so stopAfter 2 must leave exactly two sends.
        const SendOutcome o = RunSendRule(
            PersonSendRule(c.type),
            [&] { return sent < int(c.replies.size()) ? c.replies[size_t(sent++)] : (++sent, QByteArray()); },
            [&](qint64 ms) { paused += ms; }, [&] { return c.stopAfter >= 0 && sent >= c.stopAfter; });
        EXPECT_EQ(o.sends, c.sends);
        // Compares the reported number with the calls really made, so a wrong count in the outcome
        // cannot hide.
        EXPECT_EQ(sent, c.sends);
        EXPECT_EQ(paused, c.paused);
        EXPECT_EQ(o.stopped, c.stopped);
    }
}

TEST(PersonFrames, GroupRightsMasksAndFrames) {
    // Takes time numbers from 1 to 8 and sets the entry one lower; 0 or 9 would index outside the
    // array.
    auto times = [](std::initializer_list<int> on) {
        std::array<bool, 8> t{};
        for (int i : on) t[size_t(i - 1)] = true;
        return t;
    };
    // Time 1 is the lowest bit, so times 1 and 2 give 3. Each half of the byte is added to the
    // character 0, so a full half of 15 becomes a question mark and not the hex letter F. Times 5
    // and 8 set bits 4 and 7, which reads 90.
    EXPECT_EQ(TimeMask(times({1, 2})), "03");
    EXPECT_EQ(TimeMask(times({1, 2, 3, 4, 5, 6, 7, 8})), "??");
    EXPECT_EQ(TimeMask(times({5, 8})), "90");
    EXPECT_EQ(TimeMask(times({})), "00");
    // The first entry is the highest bit, so it alone gives 8 and the other three give 7. An empty
    // entry counts as 0.
    EXPECT_EQ(DCode({"1", "0", "", "0"}), "8");
    EXPECT_EQ(DCode({"0", "1", "1", "1"}), "7");

    GroupRightRow r;
    r.times = times({1, 2});
    r.legal = true;
    // After the address and 00 come the group, the legal mask, the limits mask and eight copies of
    // the time mask.
    const QByteArray r710 = GroupRightsFrame("05", "1", 9, r);
    EXPECT_EQ(r710, "\x13VM05" "00" "01" "03" "00" "0303030303030303" "GGGGGGG\r\n");
    // 1 lead byte, 4 for command and address, 2 + 2 + 2 + 2 for the fields, 16 for the masks, 7
    // fillers and 2 line-end bytes make 38.
    EXPECT_EQ(r710.size(), 38);
    r.limits = true;
    // Offset 7 skips the lead byte, command, address and 00. Limits sends the full mask, although
    // only times 1 and 2 are set.
    EXPECT_EQ(GroupRightsFrame("05", "12", 8, r).mid(7, 6), "12" "03" "??");
    // The multi-reader model: the D code beside legal and limits.
    r.limits = false;
    // D code 1000 is 8, sent as 80 in the legal field while limits stays 00. With the two flags
    // swapped below, the 80 moves to the limits field, so each flag opens its own field.
    r.d = {"1", "0", "0", "0"};
    EXPECT_EQ(GroupRightsFrame("05", "01", 10, r).mid(9, 4), "80" "00");
    r.legal = false;
    r.limits = true;
    EXPECT_EQ(GroupRightsFrame("05", "01", 10, r).mid(9, 4), "00" "80");

    // Groups are stored without leading zeros and sent with two digits.
    EXPECT_EQ(StoredGroupNumber("01"), "1");
    EXPECT_EQ(StoredGroupNumber("12"), "12");
    // Text that is not a number passes through unchanged.
    EXPECT_EQ(StoredGroupNumber("A"), "A");
    // An empty or zero group falls back to 01, and a longer number keeps its last two digits.
    EXPECT_EQ(GroupToSend("00"), "01");
    EXPECT_EQ(GroupToSend(""), "01");
    EXPECT_EQ(GroupToSend("2"), "02");
    EXPECT_EQ(GroupToSend("123"), "23");
    EXPECT_TRUE(TakesGroupRights(10, false));
    // Model 9 does take group rights in the upload tests; the second argument being true is what
    // turns it down here.
    EXPECT_FALSE(TakesGroupRights(9, true));
    // Model 13's persons name their group as those of 8 and 9 do.
    EXPECT_TRUE(TakesGroupRights(13, false));
    EXPECT_FALSE(TakesGroupRights(5, false));
}
