// Reading a controller's parameters back: the reply decoders over replies
// built by hand, the trimming and judging of a reply, replies of any shape
// (none may read past the end or throw), and the query against the
// simulator after a parameter upload.
#include "gatemind/commands/parameterreply.h"
#include "gatemind/commands/viewdispatch.h"
#include "tests/gatemind/commands/commandsfixture.h"

#include <random>

using namespace cmdtest;
using namespace gm::ViewJobs;

namespace {

// The row a decoder writes where the reply runs out or a value it needs cannot be read. Nothing
// follows it, so a list holding it ends there, whatever the full layout would still have shown.
const QString kIncomplete = QString::fromUtf8("訊號不完整");

// STX "TP" and sixteen fields, "00" unless given.
QByteArray block(const std::map<int, const char*>& fields = {}, int upToField = 15) {
    // The hex escape takes in as many hex digits as follow it; it ends after 02 here only because
    // "T" is none. A text going on with a digit or A to F would be drawn into the escape.
    QByteArray b = "\x02TP";
    // Field k takes two characters, at offset 3 + 2k counted from STX, so field 9 stands at 21 and
    // 22. Fields above upToField are left out, which is how a reply that breaks off early is
    // built.
    for (int k = 0; k <= upToField; ++k) b += fields.count(k) ? QByteArray(fields.at(k)) : QByteArray("00");
    // The tail is three characters long, and the cut-off cases rely on that: chopped(3) takes off
    // just the tail, so the reply ends with its last data character.
    return b + "G\r\n";
}
// STX "TP" and data positions 1..14, "0" unless given.
QByteArray type4(const std::map<int, char>& at = {}, int upTo = 14) {
    // Position p lands at offset p + 2 here, as STX, "T" and "P" come first. Each position is a
    // single character, unlike the two-character fields of the block.
    QByteArray b = "\x02TP";
    for (int p = 1; p <= upTo; ++p) b += at.count(p) ? at.at(p) : '0';
    return b + "G\r\n";
}
// The T form: "T" then positions 2..24, "0" unless given.
QByteArray tForm(const std::map<int, char>& at = {}, int upTo = 24) {
    // "T" itself is position 1, so p counts characters from one: the release time at 11 and 12,
    // the card mode at 20, the wait at 24. There is no STX or "P" ahead of the data.
    QByteArray b = "T";
    for (int p = 2; p <= upTo; ++p) b += at.count(p) ? at.at(p) : '0';
    return b + "G\r\n";
}
// The 0 form: the same fields seven places earlier ("x0" ahead of them).
QByteArray zeroForm(const std::map<int, char>& atTPositions = {}) {
    // The callers give T-form positions, so one case can be written the same way for both forms.
    // Position 11 lands at 4 and position 24 at 17; a position below 10 has no place in this form
    // and would be ignored.
    QByteArray b = "x0";
    for (int p = 3; p <= 17; ++p) b += atTPositions.count(p + 7) ? atTPositions.at(p + 7) : '0';
    return b + "G\r\n";
}

// The release row of the T and 0 forms, with blanks around the number and the unit after it. The
// block and type 4 write the same caption with the bare number, so their cases spell the row out
// instead.
QString sec(const QString& t) { return w(392) + " " + t + " " + w(393); }

// One reply and what must come out of it. Only the rows a case is about are listed, by index from
// 0; the others go unchecked, so count is given where a missing or additional row matters.
struct QueryCase {
    const char* name;
    int type;  // 8: the block decoder
    // Handed to DecodeParameters as it stands: "T", "0", or "x" for a form that yields no rows.
    // The block decoder takes no form, so the block cases leave it empty.
    QString form;
    QByteArray reply;
    std::vector<std::pair<int, QString>> rows;  // index -> text
    int count = -1;                             // rows in all (-1: not checked)
};

// A data character counts as its distance from '0', so ':' is 10 and '?' is 15, and two make a
// byte. Bits are numbered from the left, 1 being the highest: "8?" is 1000 1111, which sets bits 1
// and 5 to 8. A setting whose characters cannot be read often yields no row, and the rows after it
// then move up: with type 4 position 9 unreadable, the text of row 7 is found at 6.
std::vector<QueryCase> queryCases() {
    const QString repeatOff = w(1671);
    // Release times differ by layout. The block holds whole numbers: "1<" is 16 + 12 = 28. Type 4,
    // the T form and the 0 form hold halves: "63" is 6 * 16 + 3 = 99, shown as 49.5. Type 3 holds
    // halves in decimal, so "07" gives 3.5 and "12" gives 6. In type 4 a ':' in the second place
    // counts 0, so '1' and ':' give 16 halves, or 8, while the T form reads "0:" as 10 halves, or
    // 5.
    return {
        // Parameter block.
        {"block all clear", 8, "", block(), {}, 29},
        {"block field 14: bits 3-8 set", 8, "", block({{14, "3?"}}),
         {{0, w(386)}, {1, w(1228)}, {4, w(413)}, {5, w(1546)}, {11, w(1509)}}},
        {"block field 15: bit 1 and 5-8, field 13 bit 8 clear", 8, "", block({{15, "8?"}}),
         {{2, w(383)}, {3, w(381)}, {12, w(550)}, {13, w(1692)}, {27, w(1560)}, {28, w(1387)}}},
        {"block card mode with field 13 bit 8", 8, "", block({{15, "80"}, {13, "01"}}), {{13, w(1691)}}},
        {"block card with key code", 8, "", block({{13, "01"}}), {{13, w(388)}}},
        {"block field 15 bits 2-4", 8, "", block({{15, "70"}}), {{2, w(384)}, {3, w(382)}, {12, w(549)}}},
        {"block baud 9600", 8, "", block({{0, "96"}}), {{29, w(1625) + "9600"}}, 30},
        {"block baud 4800 and 2400", 8, "", block({{0, "48"}}), {{29, w(1625) + "4800"}}, 30},
        {"block baud 2400", 8, "", block({{0, "24"}}), {{29, w(1625) + "2400"}}, 30},
        {"block baud 19: no row", 8, "", block({{0, "19"}}), {}, 29},
        {"block repeat reading off", 8, "", block({{8, "00"}}), {{23, repeatOff}}},
        {"block repeat reading 5 minutes, open mode and PIN only", 8, "", block({{8, "<5"}}),
         {{15, w(1646)}, {21, w(567)}, {23, " 5" + w(568)}}},
        {"block field 6 code 10: no output row", 8, "", block({{6, "04"}}), {}, 28},
        {"block field 6 code 11", 8, "", block({{6, "05"}}), {{26, w(1678) + "8F" + w(1674) + w(1675)}}},
        {"block field 6 code 03 and error code with exit button", 8, "", block({{6, "33"}}),
         {{24, w(526)}, {25, w(1665)}, {26, w(1673) + w(1677)}}},
        {"block field 6 code 32", 8, "", block({{6, "0>"}}), {{26, w(1678) + "24F" + w(1674) + w(1677)}}},
        {"block field 6 garbled reads as code 00", 8, "", block({{6, "0x"}}), {{26, w(1672)}}},
        {"block values 0 and ':' give 10", 8, "", block({{7, "0:"}, {9, "0:"}, {11, "0:"}}),
         {{6, w(392) + "10"}, {7, w(1545) + "10"}, {8, w(540) + "10"}}},
        {"block values ':' and 0 give 0", 8, "", block({{7, ":0"}, {9, ":0"}, {11, ":0"}}),
         {{6, w(392) + "0"}, {7, w(1545) + "0"}, {8, w(540) + "0"}}},
        {"block hex pair 1< is 28", 8, "", block({{9, "1<"}}), {{6, w(392) + "28"}}},
        {"block trial errors and LCD time", 8, "", block({{12, "35"}}), {{9, w(1024) + "3"}, {10, w(1544) + "5"}}},
        {"block field 10", 8, "", block({{10, ";3"}}),
         {{16, w(1508)}, {17, w(1658)}, {18, w(1660)}, {20, w(1669)}, {22, w(544)}}},
        {"block field 13 bits 3 and 7", 8, "", block({{13, "22"}}), {{14, w(1655)}, {19, w(1521)}}},
        {"block field 15 bits 6-8 garbled", 8, "", block({{15, "0x"}}), {{27, w(1560)}, {28, w(1388)}}},
        {"block without STX", 8, "", block({{9, "05"}}).mid(1), {{6, w(392) + "5"}}, 29},
        {"block after noise", 8, "", "ab" + block({{9, "05"}}), {{6, w(392) + "5"}}, 29},
        {"block ending before field 9", 8, "", block({}, 8).chopped(3),
         {{0, w(385)}, {5, w(1547)}, {6, kIncomplete}}, 7},
        {"block ending inside field 12", 8, "", block({}, 11).chopped(3) + "3", {{9, w(1024) + "3"}, {10, kIncomplete}},
         11},
        // Type 4.
        {"type 4 all clear", 4, "T", type4(),
         {{0, w(392) + "0"}, {1, w(1507)}, {2, w(545)}, {3, w(540) + "0"}, {4, " 0" + w(568)}, {5, w(1544) + "0"},
          {6, w(1527)}, {7, w(387)}, {8, w(527)}, {9, w(1505)}, {10, w(414)}, {11, w(1547)}, {12, w(385)},
          {13, w(1524)}, {14, w(1541)}, {15, w(1543)}, {16, w(381)}, {17, w(383)}, {18, w(390)}},
         19},
        {"type 4 release 0 and 6", 4, "T", type4({{1, '0'}, {2, '6'}}), {{0, w(392) + "3"}}},
        {"type 4 release 0 and 9", 4, "T", type4({{1, '0'}, {2, '9'}}), {{0, w(392) + "4.5"}}},
        {"type 4 release 1 and ':' (':' counts 0)", 4, "T", type4({{1, '1'}, {2, ':'}}), {{0, w(392) + "8"}}},
        {"type 4 flags set", 4, "T",
         type4({{3, '9'}, {5, '7'}, {6, '4'}, {8, '3'}, {9, '2'}, {10, '1'}, {11, '?'}, {12, '9'}, {13, '?'}, {14, '5'}}),
         {{1, w(1508)}, {2, w(544)}, {3, w(540) + "7"}, {4, " 4" + w(568)}, {5, w(1544) + "3"}, {6, w(1521)},
          {7, w(388)}, {8, w(526)}, {9, w(1506)}, {10, w(413)}, {11, w(1546)}, {12, w(386)}, {13, w(1509)},
          {14, w(1540)}, {15, w(1542)}, {16, w(382)}, {17, w(384)}, {18, w(394) + " 5 " + w(393)}},
         19},
        {"type 4 time-segment bit unreadable: no row", 4, "T", type4({{9, 'x'}}), {{6, w(387)}}, 18},
        {"type 4 ending before position 5", 4, "T", type4({}, 4).chopped(3), {{2, w(545)}, {3, kIncomplete}}, 4},
        // The T form.
        {"T form all clear", 1, "T", tForm(), {{0, w(381)}, {1, w(383)}, {2, w(385)}, {3, sec("0")}, {4, w(387)},
                                              {5, w(390)}}, 6},
        {"T form release 06", 1, "T", tForm({{11, '0'}, {12, '6'}}), {{3, sec("3")}}},
        {"T form release 09", 1, "T", tForm({{11, '0'}, {12, '9'}}), {{3, sec("4.5")}}},
        {"T form release 0:", 1, "T", tForm({{11, '0'}, {12, ':'}}), {{3, sec("5")}}},
        {"T form release 10", 1, "T", tForm({{11, '1'}, {12, '0'}}), {{3, sec("8")}}},
        {"T form release 63", 1, "T", tForm({{11, '6'}, {12, '3'}}), {{3, sec("49.5")}}},
        {"T form release 0 and a blank", 1, "T", tForm({{11, '0'}, {12, ' '}}), {{3, sec("0")}}},
        {"T form release not a number", 1, "T", tForm({{11, '-'}, {12, 'x'}}), {{3, kIncomplete}}, 4},
        {"T form release 0 and a NUL", 1, "T", tForm({{11, '0'}, {12, '\0'}}), {{3, kIncomplete}}, 4},
        {"T form flags set, card with key code, wait 3", 1, "T", tForm({{20, '1'}, {22, '8'}, {23, '3'}, {24, '3'}}),
         {{0, w(382)}, {1, w(384)}, {2, w(386)}, {4, w(388)}, {5, w(394) + " 3 " + w(393)}}, 6},
        {"T form card mode 2: no row", 1, "T", tForm({{20, '2'}}), {{4, w(390)}}, 5},
        {"T form flags unreadable: no rows", 5, "T", tForm({{22, 'x'}, {23, 'x'}}), {{0, sec("0")}}, 3},
        {"T form ending before the release time", 1, "T", tForm({}, 10).chopped(3), {{0, kIncomplete}}, 1},
        {"T form without the wait character", 1, "T", tForm({}, 23).chopped(3), {{4, w(387)}}, 5},
        // The 0 form.
        {"0 form all clear", 2, "0", zeroForm(), {{0, w(381)}, {1, w(383)}, {2, w(385)}, {3, sec("0")}, {4, w(387)},
                                                 {5, w(390)}}, 6},
        {"0 form flag character unreadable counts as set", 2, "0", zeroForm({{23, 'x'}}), {{0, w(382)}, {1, w(384)}}},
        {"0 form release 0:", 10, "0", zeroForm({{11, '0'}, {12, ':'}}), {{3, sec("5")}}},
        {"0 form release 09", 10, "0", zeroForm({{11, '0'}, {12, '9'}}), {{3, sec("4.5")}}},
        {"0 form release not a number reads 0", 10, "0", zeroForm({{11, ' '}, {12, 'x'}}), {{3, sec("0")}}, 6},
        {"other first character: no rows", 1, "x", tForm(), {}, 0},
        // Type 3.
        {"type 3 labels", 3, "T", "TDoor Rel=07 Monitor =10 G\r\n",
         {{0, w(392) + " 3.5 " + w(393)}, {1, w(540) + " 5 " + w(393)}}, 2},
        {"type 3 labels in any case", 3, "T", "TDOOR Rel=06 MONITOR =04 G\r\n",
         {{0, w(392) + " 3 " + w(393)}, {1, w(540) + " 2 " + w(393)}}, 2},
        {"type 3 without labels reads characters 9-10", 3, "T", "Tabcdefg12 xyzG\r\n",
         {{0, w(392) + " 6 " + w(393)}, {1, w(540) + " 6 " + w(393)}}, 2},
        {"type 3 value not a number", 3, "T", "TDoor Rel=xx Monitor =04 G\r\n", {{0, kIncomplete}}, 1},
        {"type 3 value 4 and a NUL", 3, "T", QByteArray("TDoor Rel=4\0 Monitor =04 G\r\n", 28), {{0, kIncomplete}}, 1},
    };
}

// Type 8 alone is sent to the block decoder here, which needs neither type nor form. The decoders
// get the reply as built, with STX or noise still ahead of it, so finding the start is tested
// along with the rows.
QStringList decode(const QueryCase& c) {
    return c.type == 8 ? DecodeParameterBlock(c.reply) : DecodeParameters(c.type, c.form, c.reply);
}

} // namespace

TEST(ParameterReply, EveryLayoutDecodesToItsRows) {
    // All cases run in one test; the trace puts the case's name on a failure, which would
    // otherwise show only row texts.
    for (const QueryCase& c : queryCases()) {
        SCOPED_TRACE(c.name);
        const QStringList rows = decode(c);
        if (c.count >= 0) { EXPECT_EQ(rows.size(), c.count) << rows.join(" | ").toStdString(); }
        for (const auto& [i, text] : c.rows) {
            // An ASSERT, because the next check indexes the list: a list that is too short must
            // end the test here and not be read past its end. The joined rows in the message show
            // how far the decoder came.
            ASSERT_LT(i, rows.size()) << rows.join(" | ").toStdString();
            // The message counts rows from 1, the table from 0.
            EXPECT_EQ(rows[i], text) << "row " << i + 1;
        }
    }
}

// The word texts reach the rows exactly, with their odd spellings and blanks.
TEST(ParameterReply, WordTextsAreTheSystemsOwn) {
    // The other tests compare rows with w() itself and would pass whatever the texts said. These
    // literals pin four of them letter for letter, so correcting a spelling in the word table
    // fails here.
    EXPECT_EQ(w(1387), "Enable Personel's  name shown on the LCD display(Only English)");
    EXPECT_EQ(w(394), "Real time on-line , wait ");
    EXPECT_EQ(w(1228), "Enable Durglar monitor");
    EXPECT_EQ(w(1527), "Disble free access mode");
    const QStringList t = DecodeParameters(1, "T", tForm({{24, '3'}}));
    // The two blanks before the 3 are right: the caption ends with one, and the decoder puts
    // another on each side of the number.
    EXPECT_EQ(t.last(), "Real time on-line , wait  3 Seconds");
}

TEST(ParameterReply, TrimmingAndThresholds) {
    bool ok = false;
    // The reply is cut to begin at its first "T", which drops STX and whatever noise came before
    // it.
    EXPECT_EQ(TrimParameterReply("ab\x02T12", &ok), "T12");
    EXPECT_TRUE(ok);
    EXPECT_EQ(TrimParameterReply("abcd0ef", &ok), "d0ef");  // the first "0" moves to position 2
    EXPECT_TRUE(ok);
    // With neither "T" nor "0" there is nothing to cut by: the reply comes back whole and still
    // counts as usable.
    EXPECT_EQ(TrimParameterReply("xyz", &ok), "xyz");
    EXPECT_TRUE(ok);
    // "T" also goes before "0". Had the earlier 0 decided, the result would have been "t0T", with
    // one character kept ahead of it.
    EXPECT_EQ(TrimParameterReply("t0T", &ok), "T");  // upper-case "T" only
    TrimParameterReply("0abc", &ok);
    EXPECT_FALSE(ok) << "nothing stands before a leading 0";

    // The length is judged first: types 8 and 9 need 30 characters, types 1 and 4 need 14, and the
    // pairs on either side of each limit hold it in place. From there a block type is accepted by
    // length alone, so 30 blanks are a Block for type 12, while type 1 looks at the content: 14
    // blanks are NoResponse and 14 letters Unknown.
    struct J {
        int type;
        QByteArray reply;
        ReplyForm form;
    } judged[] = {
        {8, "", ReplyForm::NoResponse},
        {8, "T" + QByteArray(28, '0'), ReplyForm::Incomplete},
        {8, "T" + QByteArray(29, '0'), ReplyForm::Block},
        {9, "T" + QByteArray(28, '0'), ReplyForm::Incomplete},
        {9, "T" + QByteArray(29, '0'), ReplyForm::Block},
        {12, QByteArray(30, ' '), ReplyForm::Block},
        {1, "T" + QByteArray(12, '0'), ReplyForm::Incomplete},
        {1, "T" + QByteArray(13, '0'), ReplyForm::TForm},
        {4, "T" + QByteArray(12, '0'), ReplyForm::Incomplete},
        {4, "T" + QByteArray(13, '0'), ReplyForm::TForm},
        {5, "x0" + QByteArray(12, '1'), ReplyForm::ZeroForm},
        {1, QByteArray(14, ' '), ReplyForm::NoResponse},
        {1, QByteArray(14, 'a'), ReplyForm::Unknown},
        {1, "", ReplyForm::NoResponse},
    };
    for (const J& j : judged)
        EXPECT_EQ(JudgeParameterReply(j.type, j.reply), j.form) << j.type << " " << j.reply.toStdString();
}

// Random bytes, cut-off and mangled replies: the decoders end, never read
// past the end, write no more rows than their tables and put the
// incomplete row only last.
TEST(ParameterReply, AnyReplyDecodesWithoutFault) {
    // A fixed seed: the generator's sequence is laid down by the C++ standard, so a failing reply
    // comes up again on the next run.
    std::mt19937 rng(24681357);
    // The sixteen data characters and the ones that mark a reply's start and end, so that random
    // text gets past the first checks more often than plain random bytes would. "0" stands in it
    // twice and is drawn twice as often as any other.
    const QByteArray alphabet = QByteArray("0123456789:;<=>?TG0 \x02\r\n-x", 25);
    // One well-formed reply for each layout, to be cut and mangled below.
    const QByteArray seeds[] = {block({{0, "96"}, {6, "33"}}), type4({{1, '0'}, {2, '6'}}), tForm(), zeroForm(),
                                "TDoor Rel=07 Monitor =10 G\r\n"};
    // The 3000 rounds split evenly by i % 3: 0 makes a reply from nothing, 1 cuts a good one
    // short, 2 cuts it and then changes one byte.
    for (int i = 0; i < 3000; ++i) {
        QByteArray r;
        if (i % 3 == 0) {
            const int len = int(rng() % 80);
            // Among the made-up replies, odd rounds draw from all 256 byte values and even rounds
            // from the alphabet. A length of 0 can come up, so the empty reply is covered too.
            for (int k = 0; k < len; ++k) r += i % 2 ? char(rng() % 256) : alphabet.at(int(rng() % alphabet.size()));
        } else {
            r = seeds[rng() % std::size(seeds)];
            // The + 1 lets the cut keep the whole reply as well as leave nothing of it.
            r.truncate(int(rng() % (r.size() + 1)));
            // A reply cut to nothing has no byte to change, and the remainder by its size would
            // divide by zero.
            if (i % 3 == 2 && !r.isEmpty()) r[int(rng() % r.size())] = char(rng() % 256);
        }
        bool ok = false;
        const QByteArray trimmed = TrimParameterReply(r, &ok);
        // Every reply goes through every decoder, also those it was not built for, and the block
        // decoder gets it once more after trimming.
        const QStringList lists[] = {DecodeParameterBlock(r), DecodeParameters(4, "T", r), DecodeParameters(1, "T", r),
                                     DecodeParameters(2, "0", r), DecodeParameters(3, "T", r),
                                     DecodeParameterBlock(trimmed)};
        // In the order of the lists above: the longest each layout can get. The block's 30 are its
        // 29 rows and the baud rate row, which is written for some values only.
        const int limits[] = {30, 19, 6, 6, 2, 30};
        for (int k = 0; k < int(std::size(lists)); ++k) {
            ASSERT_LE(lists[k].size(), limits[k]) << r.toHex().toStdString();
            // indexOf finds the first such row, so asking that it be the last one also rules out a
            // second.
            const qsizetype inc = lists[k].indexOf(kIncomplete);
            ASSERT_TRUE(inc < 0 || inc == lists[k].size() - 1) << r.toHex().toStdString();
        }
    }
}

namespace {

class QueryTest : public CommandsTest {
protected:
    // Runs one command word on the door as the window would and returns the
    // parameter rows it logged.
    QStringList runWord(const QString& word, const QString& door) {
        request.word = word;
        request.selectedDoor = door;
        // The observer keeps the rows of earlier commands; without this a "Search" would return
        // those of the one before it as well.
        obs.clear();
        ViewOutcome outcome;
        run([&](gm::JobContext& ctx) { RunViewCommand(ctx, request, findViewCommand(word), outcome); });
        // Only rows under the query's own caption are returned. The hint row is left out, so a
        // test that wants it reads obs.logRows() itself.
        QStringList out;
        for (const gm::LogRow& r : obs.logRows())
            if (r.event.startsWith(w(391) + ":")) out << r.result;
        return out;
    }
    // How many parameter queries the controller has had.
    long queries(const std::string& name) const {
        // Copied once, so that begin and end belong to the same vector.
        const std::vector<std::string> codes = sim->state(name).functionCodes;
        // Each send counts, repeats included, so this tells how often a query was tried.
        return std::count(codes.begin(), codes.end(), "8500");
    }
    ViewRequest request;
};

} // namespace

// "Setup" then "Search": the controller answers with what it was sent.
TEST_F(QueryTest, SearchShowsTheUploadedSettings) {
    // One controller for each of three layouts: the block, type 4 and the T form.
    startSim({ctl("nine", 9, "01"), ctl("four", 4, "02"), ctl("one", 1, "03")});
    useTcp();
    const Columns on{{"Watch", "1000"}, {"CompareID", 1}, {"CompareTG", 1}, {"Holiday", "11"}, {"X", 1},
                     {"Password", 1}};
    Columns nine = on;
    nine.insert({{"DoorOpenSec", "12"}, {"Y", "7"}, {"TrialError", "05"}, {"ShowName", 1}});
    addSetupDoor("001", "01", 9, nine);
    Columns four = on;
    four.insert({{"DoorOpenSec", "8"}, {"Y", "5"}});
    addSetupDoor("002", "02", 4, four);
    addSetupDoor("003", "03", 1, {{"DoorOpenSec", "5"}, {"Watch", "1000"}});

    // Before any upload the controller answers with its defaults.
    QStringList rows = runWord("Search", "001");
    // Three rows already tell the state before the upload: 30 of them, w(385) in row 0 and a
    // release time of 3. Since the same places read w(386) and 12 afterwards, those values can
    // only come from the upload.
    ASSERT_EQ(rows.size(), 30) << rows.join(" | ").toStdString();
    EXPECT_EQ(rows[0], w(385));
    EXPECT_EQ(rows[6], w(392) + "3");

    runWord("Setup", "001");
    rows = runWord("Search", "001");
    ASSERT_EQ(rows.size(), 30) << rows.join(" | ").toStdString();
    EXPECT_EQ(rows[0], w(386));
    EXPECT_EQ(rows[2], w(384));
    EXPECT_EQ(rows[3], w(382));
    EXPECT_EQ(rows[4], w(413));
    EXPECT_EQ(rows[6], w(392) + "12");
    EXPECT_EQ(rows[8], w(540) + "7");
    EXPECT_EQ(rows[9], w(1024) + "5");
    EXPECT_EQ(rows[13], w(388));
    EXPECT_EQ(rows[22], w(544));
    EXPECT_EQ(rows[24], w(526));
    EXPECT_EQ(rows[25], w(1666));
    EXPECT_EQ(rows[28], w(1387));
    // No column given above sets the baud rate; the row was already among the 30 before the
    // upload.
    EXPECT_EQ(rows[29], w(1625) + "9600");

    runWord("Setup", "002");
    rows = runWord("Search", "002");
    ASSERT_EQ(rows.size(), 19) << rows.join(" | ").toStdString();
    // Type 4 counts in halves, so an 8 here means that the reply held 16. The time went out in
    // seconds and comes back in seconds only if both directions agree on that.
    EXPECT_EQ(rows[0], w(392) + "8");
    EXPECT_EQ(rows[2], w(544));
    EXPECT_EQ(rows[3], w(540) + "5");
    EXPECT_EQ(rows[7], w(388));
    EXPECT_EQ(rows[8], w(526));
    EXPECT_EQ(rows[10], w(413));
    EXPECT_EQ(rows[12], w(386));
    EXPECT_EQ(rows[16], w(382));
    EXPECT_EQ(rows[17], w(384));

    runWord("Setup", "003");
    rows = runWord("Search", "003");
    ASSERT_EQ(rows.size(), 6) << rows.join(" | ").toStdString();
    EXPECT_EQ(rows[2], w(386));
    EXPECT_EQ(rows[3], sec("5"));
    EXPECT_EQ(queries("one"), 1) << "the first reply holds \"G\": one send";
}

// A silent controller gets four sends and one red row; a short reply is
// incomplete; a garbled one never reads past its end; a stop sends nothing.
TEST_F(QueryTest, SilentShortGarbledAndStopped) {
    startSim({ctl("nine", 9, "01"), ctl("five", 5, "02")});
    useTcp();
    addSetupDoor("001", "01", 9);
    addSetupDoor("002", "02", 5);

    // The fault stays on the controller until it is set again, so each part of this test sets its
    // own.
    sim->setFaults("nine", {.silent = true});
    QStringList rows = runWord("Search", "001");
    EXPECT_EQ(rows, QStringList{w(395)});
    ASSERT_EQ(obs.logRows().size(), 2);  // the red row and the hint about unanswered steps after it
    EXPECT_TRUE(obs.logRows().first().failed);
    EXPECT_EQ(obs.logRows().last().event, w(1366));

    sim->setFaults("nine", {});
    // In the layout block() builds, these make "TP", 24 characters and the tail, 29 in all: one
    // short of the 30 a type 9 reply needs. The reply is refused as a whole, so not even the rows
    // of its readable fields appear.
    ASSERT_TRUE(sim->setParameterBlock("nine", "0102030405060708090:0;0<"));  // 24 characters
    rows = runWord("Search", "001");
    EXPECT_EQ(rows, QStringList{kIncomplete});
    // The controller did answer, so the row is not red, unlike the one for silence.
    EXPECT_FALSE(obs.logRows().last().failed);

    sim->setFaults("nine", {.garbleReplies = -1});
    ASSERT_TRUE(sim->setParameterBlock("nine", ""));
    rows = runWord("Search", "001");  // all "?": no "T", no "0", judged as it is
    ASSERT_FALSE(rows.isEmpty());
    // What a garbled reply decodes to means nothing, so only the bound on the number of rows is
    // held.
    EXPECT_LE(rows.size(), 30);

    // Type 5 sends once even when the reply holds no "G".
    sim->setFaults("five", {.garbleReplies = -1});
    runWord("Search", "002");
    EXPECT_EQ(queries("five"), 1);

    link->stop().StopFlag = true;
    rows = runWord("Search", "002");
    // Lowered before the checks, so that the link is not left stopped.
    link->stop().StopFlag = false;
    EXPECT_TRUE(rows.isEmpty());
    // Still the one query of the search before: the stopped one added none.
    EXPECT_EQ(queries("five"), 1);
}
