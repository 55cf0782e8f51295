/*
 * Turns a menu into bytes and back, for the design file, the play file, the objects block and the
 * recovery copy. Field tables give the order of the stored values; Out and In walk them and hold
 * on to a failure, so callers can run a whole sequence and test `ok` once. The play file is the
 * design content XORed with one key byte kept in front. The recovery copy puts the splash and menu
 * settings before the content. A load reads into a fresh record, and installMenu swaps it into the
 * model after the menu has been read completely.
 */
#include "launchdeck/model/menufile.h"

#include "launchdeck/model/disctext.h"
#include "launchdeck/model/settingsfile.h"

#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QtEndian>
#include <optional>
#include <span>
#include <variant>

namespace kva::launchdeck {
namespace {

// A menu file is a few kilobytes; anything far larger is not one, and is
// refused before it is read into memory.
constexpr qint64 kMaxMenuFile = 64 * 1024 * 1024;

// The fewest bytes one object block can take: kind, a command of empty texts,
// four empty texts, two fonts with empty names and the smallest kind block.
constexpr qsizetype kMinCommand = 1 + 4 + 4 * 4;
// Name length, colour, size and style: 13 bytes.
constexpr qsizetype kMinFont = 4 + 4 + 4 + 1;
// Four numbers (Height, Left, Top, Width) and the lengths of Hint and Name: 24 bytes.
constexpr qsizetype kMinControlBlock = 4 * 4 + 2 * 4;
// Comes to 1 + 21 + 16 + 26 + 24 = 88 bytes. It must not exceed what a real object takes, or
// In::count would refuse a whole file; a lower figure just lets a bad count through to the reads,
// which then fail.
constexpr qsizetype kMinObject = 1 + kMinCommand + 4 * 4 + 2 * kMinFont + kMinControlBlock;

// Each record the files store, described once as the fields in their file
// order; the writer and the reader both walk these tables, so the two can
// never disagree. A field's type decides its encoding: qint32 four bytes
// little-endian, quint8 and bool one byte, a text its length and its bytes,
// a font and a command their own tables.
template <class R>
using Field = std::variant<qint32 R::*, quint8 R::*, bool R::*, QString R::*, FontValue R::*, TCommand R::*>;
// A span does not own its table; the tables have static lifetime, so it can be copied and returned
// freely.
template <class R>
using Fields = std::span<const Field<R>>;

// The order of entries is the file format itself: moving, adding or dropping one makes existing
// files unreadable, even though writer and reader still agree. The same goes for the tables below.
const Field<FontValue> kFontFields[] = {&FontValue::name, &FontValue::color, &FontValue::size, &FontValue::style};

// The order here differs from the struct's, where CloseFlag is declared first; the table decides.
const Field<TCommand> kCommandFields[] = {&TCommand::Action, &TCommand::ShowMode, &TCommand::CloseFlag,
                                          &TCommand::Target, &TCommand::Parameters, &TCommand::StartFolder};

// The window, panel and objects follow in blocks of their own. The splash fields are not stored
// here; a load fills them from elsewhere after the menu is read.
const Field<AutoFormType> kMenuFields[] = {&AutoFormType::IconFile,      &AutoFormType::StartMusic,
                                           &AutoFormType::BackColor,     &AutoFormType::GradientColor,
                                           &AutoFormType::GradientStyle, &AutoFormType::StartLink};

// Left and Top are stored, but a read centres the window instead.
const Field<WindowBlock> kWindowFields[] = {
    &WindowBlock::BorderIcons, &WindowBlock::BorderStyle, &WindowBlock::BorderWidth,
    &WindowBlock::Caption,     &WindowBlock::Height,      &WindowBlock::Left,
    &WindowBlock::Position,    &WindowBlock::Top,         &WindowBlock::Width,
    &WindowBlock::WindowState, &WindowBlock::TransparentColorValue, &WindowBlock::TransparentColor};

const Field<PanelBlock> kPanelFields[] = {&PanelBlock::BorderStyle, &PanelBlock::BevelInner, &PanelBlock::BevelOuter,
                                          &PanelBlock::BevelWidth, &PanelBlock::BorderWidth};

using Obj = AutoObjectType;

// What every object stores before its kind's own block; the kind comes first.
const Field<Obj> kObjectHead[] = {&Obj::Kind,      &Obj::Link, &Obj::ReservedText, &Obj::HoverGlyphFile,
                                  &Obj::HoverFileName, &Obj::HoverFont, &Obj::Font, &Obj::GlyphFile,
                                  &Obj::FileName};

// ControlFont is the control's own font and is stored besides the Font in the head;
// ApplyObjectFiles later copies it over Font for a label.
const Field<Obj> kLabelFields[] = {&Obj::Alignment, &Obj::AutoSize,    &Obj::Caption, &Obj::Color,
                                   &Obj::ControlFont, &Obj::Height,    &Obj::Hint,    &Obj::Layout,
                                   &Obj::Left,      &Obj::Name,        &Obj::Top,     &Obj::Transparent,
                                   &Obj::Width,     &Obj::WordWrap};
const Field<Obj> kButtonFields[] = {&Obj::Caption, &Obj::Flat,   &Obj::ControlFont, &Obj::Height,
                                    &Obj::Hint,    &Obj::Layout, &Obj::Left,        &Obj::Margin,
                                    &Obj::Name,    &Obj::Spacing, &Obj::Top,        &Obj::Transparent,
                                    &Obj::Width};
const Field<Obj> kImageFields[] = {&Obj::AutoSize, &Obj::Center,  &Obj::Height, &Obj::Hint,
                                   &Obj::Left,     &Obj::Name,    &Obj::Stretch, &Obj::Top,
                                   &Obj::Transparent, &Obj::Width};
const Field<Obj> kMediaFields[] = {&Obj::Repeat, &Obj::AutoPlay, &Obj::ControlBar};
const Field<Obj> kSlideFields[] = {&Obj::Repeat, &Obj::AutoStart, &Obj::DisplayStyle, &Obj::Interval,
                                   &Obj::ControlBar};
// The control block the clip, page, document, media and slide-show kinds end with.
const Field<Obj> kControlFields[] = {&Obj::Height, &Obj::Hint, &Obj::Left, &Obj::Name, &Obj::Top, &Obj::Width};

// A kind's own block: its fields, then the control block where it has one.
struct KindBlock {
    // Empty for the clip, page and document kinds, which store nothing but the control block.
    Fields<Obj> own;
    bool controlBlock;
};

// No value means an unknown kind. A block carries no length of its own, so neither side can step
// over such an object.
std::optional<KindBlock> kindBlock(quint8 kind) {
    switch (kind) {
    case kLabel: return KindBlock{kLabelFields, false};
    case kButton: return KindBlock{kButtonFields, false};
    case kImage: return KindBlock{kImageFields, false};
    case kAvi:
    case kHtml:
    case kRtf: return KindBlock{{}, true};
    case kMediaPlayer: return KindBlock{kMediaFields, true};
    case kSlideShow: return KindBlock{kSlideFields, true};
    default: return std::nullopt;
    }
}

// Appends to a buffer it does not own, which must outlive it. After a failed text, later texts are
// skipped but numbers are still appended, so the buffer is partial and has to be dropped when `ok`
// is false.
class Out {
public:
    explicit Out(QByteArray* b) : b_(b) {}
    void i32(qint32 v) {
        char c[4];
        qToLittleEndian(v, c);
        b_->append(c, 4);
    }
    void u8(quint8 v) { b_->append(char(v)); }
    // The length counts the converted bytes, not the characters of the QString: a text of two
    // characters that take two bytes apiece is stored as length 4 and four bytes.
    void text(const QString& t) {
        if (!ok) return;
        QByteArray bytes;
        QString bad;
        if (!toDiscText(t, &bytes, &bad)) {
            ok = false;
            error = unstorableTextMessage(t, bad);
            return;
        }
        i32(qint32(bytes.size()));
        b_->append(bytes);
    }
    // The visit yields a member pointer of the field's own type, and overload resolution on put
    // picks the encoding. Fonts and commands come back through here with their own tables.
    template <class R>
    void fields(const R& record, Fields<R> table) {
        for (const Field<R>& f : table) std::visit([&](auto member) { put(record.*member); }, f);
    }
    bool ok = true;
    QString error;

private:
    void put(qint32 v) { i32(v); }
    void put(quint8 v) { u8(v); }
    void put(bool v) { u8(v ? 1 : 0); }
    void put(const QString& v) { text(v); }
    void put(const FontValue& v) { fields<FontValue>(v, kFontFields); }
    void put(const TCommand& v) { fields<TCommand>(v, kCommandFields); }

    QByteArray* b_;
};

// Holds a reference to the bytes, so they must outlive the reader. After a failure the reads
// return 0 or an empty text and do not move, so a caller can read a whole table and test `ok`
// afterwards.
class In {
public:
    // base: the file's bytes before these (the play file's key), so a cause
    // names the byte of the file.
    In(const QByteArray& b, qsizetype base = 0) : b_(b), base_(base) {}
    qsizetype left() const { return b_.size() - pos_; }
    qsizetype pos() const { return pos_; }
    // A negative n comes from a length that i32 has just consumed, hence the 4 taken off to name
    // the byte where it starts: a length at offset 10 leaves the position at 14 and is reported at
    // 10, plus the base.
    bool need(qsizetype n) {
        if (!ok) return false;
        if (n < 0) fail(QStringLiteral("a negative length (%1) at byte %2, in %3").arg(n).arg(base_ + pos_ - 4).arg(place()));
        else if (left() < n) fail(QStringLiteral("the file ends at byte %1, in the middle of %2").arg(base_ + b_.size()).arg(place()));
        return ok;
    }
    qint32 i32() {
        if (!need(4)) return 0;
        const qint32 v = qFromLittleEndian<qint32>(b_.constData() + pos_);
        pos_ += 4;
        return v;
    }
    quint8 u8() {
        if (!need(1)) return 0;
        return quint8(b_[pos_++]);
    }
    // If the length itself cannot be read, n is 0 but `ok` is already false, so need still
    // refuses. A stored length of 0 is valid and gives an empty array.
    QByteArray bytes() {
        const qint32 n = i32();
        if (!need(n)) return QByteArray();
        const QByteArray out = b_.mid(pos_, n);
        pos_ += n;
        return out;
    }
    QString text() {
        const QByteArray raw = bytes();
        return ok ? fromDiscText(raw) : QString();
    }
    template <class R>
    void fields(R& record, Fields<R> table) {
        for (const Field<R>& f : table) std::visit([&](auto member) { get(record.*member); }, f);
    }
    // A count of items of at least `minBytes` each that the bytes left can hold.
    qint32 count(qsizetype minBytes) {
        // Checked before anything is built from it, and by division so that no product can
        // overflow: 1000 bytes left at 88 apiece allow at most 11 objects. A refused count returns
        // 0, so the caller's loop does not run.
        const qint32 n = i32();
        if (ok && n < 0) fail(QStringLiteral("a negative object count (%1)").arg(n));
        else if (ok && qsizetype(n) > left() / minBytes)
            fail(QStringLiteral("the file ends at byte %1, too soon for the %2 objects it names").arg(base_ + b_.size()).arg(n));
        return ok ? n : 0;
    }
    // The first failure only: what follows it is noise.
    void fail(const QString& why) {
        if (!ok) return;
        ok = false;
        cause = why;
    }
    // Objects are counted from 1 for the reader of the message: index 2 with `objects` 5 gives
    // "object 3 of 5".
    QString place() const {
        return object >= 0 ? QStringLiteral("object %1 of %2").arg(object + 1).arg(objects) : QString::fromLatin1(part);
    }
    bool ok = true;
    QString cause;
    // Where the reader stands, for the cause of a failure.
    const char* part = "the data";
    // -1 outside the objects, where place() uses `part` instead.
    qint32 object = -1;
    qint32 objects = 0;

private:
    void get(qint32& v) { v = i32(); }
    void get(quint8& v) { v = u8(); }
    // A byte other than 0 is true, and put writes true as 1, so a read followed by a write evens
    // such bytes out.
    void get(bool& v) { v = u8() != 0; }
    void get(QString& v) { v = text(); }
    void get(FontValue& v) { fields<FontValue>(v, kFontFields); }
    void get(TCommand& v) { fields<TCommand>(v, kCommandFields); }

    const QByteArray& b_;
    qsizetype base_;
    qsizetype pos_ = 0;
};

// The head is written before the kind is checked, so an unknown kind leaves a partial object in
// the buffer, with `ok` false.
bool writeObject(Out& w, const AutoObjectType& o) {
    w.fields<Obj>(o, kObjectHead);
    const std::optional<KindBlock> block = kindBlock(o.Kind);
    if (!block) {
        w.ok = false;
        w.error = QStringLiteral("IO Error");
        return false;
    }
    w.fields<Obj>(o, block->own);
    if (block->controlBlock) w.fields<Obj>(o, kControlFields);
    return w.ok;
}

// Null on failure, with the cause in the reader. If the head was cut short, fail() keeps that
// first cause even when the kind is unknown too.
std::unique_ptr<AutoObjectType> readObject(In& r) {
    auto o = std::make_unique<AutoObjectType>();
    // The record's default is true; an object that was read starts unselected.
    o->Selected = false;
    o->MouseOver = false;
    r.fields<Obj>(*o, kObjectHead);
    const std::optional<KindBlock> block = kindBlock(o->Kind);
    if (!block) {
        // An unknown kind: nothing after it can be placed.
        r.fail(QStringLiteral("%1 is of the unknown kind %2").arg(r.place()).arg(int(o->Kind)));
        return nullptr;
    }
    r.fields<Obj>(*o, block->own);
    if (block->controlBlock) r.fields<Obj>(*o, kControlFields);
    if (!r.ok) return nullptr;
    return o;
}

// Splits the list as MenuModel::OrderObjectsByKind does, but on a list not yet in a model, and
// numbers it at once. The objects of a loaded menu may therefore stand in another order than in
// the file.
void orderAndNumber(ObjectList& list) {
    ObjectList front, back;
    for (auto& o : list) (qint8(o->Kind) > 2 ? back : front).push_back(std::move(o));
    list.clear();
    for (auto& o : front) list.push_back(std::move(o));
    for (auto& o : back) list.push_back(std::move(o));
    for (size_t i = 0; i < list.size(); ++i) list[i]->Tag = int(i);
}

// base: the file's bytes before `bytes` (the play file's key). *end: where
// what a read takes ends (the filler follows).
ReadResult readContent(const QByteArray& bytes, qsizetype base, AutoFormType* menu, QSize screen, QSize limit,
                       QString* cause, qsizetype* end = nullptr) {
    In r(bytes, base);
    // Looks at r.cause when called, so it serves the failures below as well.
    const auto failed = [&] {
        if (cause) *cause = r.cause;
        return ReadResult::IoError;
    };
    if (bytes.isEmpty()) {
        r.fail(base == 0 ? QStringLiteral("the file is empty") : QStringLiteral("the file holds nothing after its key"));
        return failed();
    }
    r.part = "the menu file's mark";
    // Fewer than four bytes is an IoError; four bytes with another value is a FormatMismatch,
    // which gets its own wording in the box.
    const quint32 magic = quint32(r.i32());
    if (!r.ok) return failed();
    if (magic != kMenuMagic) {
        if (cause) *cause = QStringLiteral("it does not begin with a menu file's mark");
        return ReadResult::FormatMismatch;
    }
    // Filled apart from *menu, which is assigned after the last check, so a failed read leaves the
    // caller's record as it was.
    AutoFormType m;
    r.part = "the menu block";
    r.fields<AutoFormType>(m, kMenuFields);
    r.part = "the window block";
    WindowBlock& f = m.Window;
    r.fields<WindowBlock>(f, kWindowFields);
    // The window is shown no larger than the limit: the stored size stays
    // known to the designer, which says it was bounded.
    const QSize shown = BoundedWindowSize(f.Width, f.Height, limit);
    // With a limit of 1920 by 1040, a stored 5000 by 0 is shown as 1920 by 400 and StoredSize
    // keeps 5000 by 0. StoredSize stays empty when nothing was bounded.
    if (shown != QSize(f.Width, f.Height)) {
        f.StoredSize = QSize(f.Width, f.Height);
        f.Width = shown.width();
        f.Height = shown.height();
    }
    // Uses the bounded size, so it has to follow the step above: 600 by 400 on a 1024 by 768
    // screen lands at 212, 184. The 64-bit difference cannot overflow.
    f.Left = qint32((qint64(screen.width()) - f.Width) / 2);
    f.Top = qint32((qint64(screen.height()) - f.Height) / 2);
    r.part = "the panel block";
    r.fields<PanelBlock>(m.Panel, kPanelFields);
    r.part = "the object count";
    const qint32 n = r.count(kMinObject);
    r.objects = n;
    for (qint32 i = 0; i < n && r.ok; ++i) {
        r.object = i;
        auto o = readObject(r);
        if (!o) break;
        m.Objects.push_back(std::move(o));
    }
    // Without this a file cut short after the objects would be blamed on the last one.
    r.object = -1;
    r.part = "the reserved field after the objects";
    // The writer puts 0 here; the value is read to move past it and is not looked at.
    r.i32();
    if (!r.ok) return failed();
    // The filler after this point is not read or checked, so bytes following the content do not
    // fail a load.
    if (end) *end = r.pos();
    orderAndNumber(m.Objects);
    *menu = std::move(m);
    return ReadResult::Ok;
}

// A box for a file that cannot be read: the system's own word, then which
// file and why (the word alone leaves the author guessing).
void reportUnreadable(const QString& word, const QString& path, const QString& cause) {
    ShowErrorBox(QStringLiteral("%1\n\"%2\" cannot be read: %3.").arg(word, path, cause));
}

bool readWholeFile(const QString& path, QByteArray* bytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        reportUnreadable(QStringLiteral("IO Error"), path, f.errorString());
        return false;
    }
    // Tested before readAll, which would take the whole file into memory.
    if (f.size() > kMaxMenuFile) {
        reportUnreadable(QStringLiteral("IO Error"), path,
                         QStringLiteral("it holds %1 bytes, far more than any menu file").arg(f.size()));
        return false;
    }
    *bytes = f.readAll();
    // readAll returns what it got before an error, so the bytes count as whole only after this
    // test.
    if (f.error() != QFileDevice::NoError) {
        reportUnreadable(QStringLiteral("IO Error"), path, f.errorString());
        return false;
    }
    return true;
}

// Puts a menu that was read completely in place of the model's and applies it.
void installMenu(MenuModel& model, AutoFormType&& fresh, bool modified) {
    // The steps depend on their order. The new objects must be in the model before their controls
    // are made, and the controls must exist before the files are applied to them. Modified is set
    // last, so nothing done on the way changes the final value.
    model.MenuData = std::move(fresh);
    if (model.Window) model.Window->rebuildObjects();
    model.ApplyAllObjectFiles();
    model.ApplyMenuWindow();
    model.Modified = modified;
}

// Reads design content (after `base` bytes of the file) into a fresh record;
// false, with the box naming `path`, when it is not a whole menu.
bool readMenu(const MenuModel& model, const QByteArray& content, qsizetype base, const QString& path,
              AutoFormType* fresh) {
    QString cause;
    switch (readContent(content, base, fresh, model.ScreenSize, model.WindowLimit, &cause)) {
    case ReadResult::FormatMismatch:
        reportUnreadable(QStringLiteral("File format not match"), path, cause);
        return false;
    case ReadResult::IoError:
        reportUnreadable(QStringLiteral("IO Error"), path, cause);
        return false;
    case ReadResult::Ok:
        break;
    }
    return true;
}

// A file's bytes without a box; false when it is missing, cannot be read or
// is far larger than any menu file.
bool readQuietly(const QString& path, QByteArray* bytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxMenuFile) return false;
    *bytes = f.readAll();
    return f.error() == QFileDevice::NoError;
}

// The menu design content holds, as a save would write it again: read whole
// and written with one filler, so the window's stored place (a read centres
// the window) and the filler count for nothing. Where a text cannot be
// written again, the bytes as stored up to the filler. Empty when the content
// is not a whole menu.
QByteArray storedMenu(const QByteArray& content) {
    AutoFormType menu;
    qsizetype end = 0;
    // The screen and the limit are fixed values instead of the model's, so the result does not
    // depend on the machine's screens.
    if (readContent(content, 0, &menu, QSize(1024, 768), QSize(kMaxWindowSide, kMaxWindowSide), nullptr, &end) !=
        ReadResult::Ok)
        return {};
    QByteArray again;
    if (WriteDesignContent(menu, Filler{}, &again, nullptr)) return again;
    return content.left(end);
}

// The model is untouched if the menu cannot be read. The splash fields are loaded after readMenu
// because a successful read assigns the whole record and would wipe them. The settings are read
// for a design file and not for a play file.
bool loadContent(MenuModel& model, const QByteArray& content, qsizetype base, const QString& path, bool readSettings) {
    AutoFormType fresh;
    if (!readMenu(model, content, base, path, &fresh)) return false;
    LoadSplashFile(QFileInfo(path).absolutePath(), &fresh);
    if (readSettings) LoadSettingsFile(model);
    installMenu(model, std::move(fresh), false);
    return true;
}

} // namespace

// All entries hold the same number, the low 31 bits of the millisecond clock, so two saves of one
// menu usually differ in their bytes; storedMenu exists to compare them regardless.
Filler tickFiller() {
    Filler f;
    f.fill(qint32(QDateTime::currentMSecsSinceEpoch() & 0x7FFFFFFF));
    return f;
}

// Appends to *out without clearing it. On failure part of the object may already be there.
bool WriteObjectBlock(QByteArray* out, const AutoObjectType& object, QString* error) {
    Out w(out);
    if (writeObject(w, object)) return true;
    if (error) *error = w.error;
    return false;
}

// Writes mark, menu, window, panel, object count, objects, a zero and the filler, in the order
// readContent expects. On false *out holds a partial menu and must not be used.
bool WriteDesignContent(const AutoFormType& m, const Filler& filler, QByteArray* out, QString* error) {
    out->clear();
    Out w(out);
    w.i32(qint32(kMenuMagic));
    w.fields<AutoFormType>(m, kMenuFields);
    // Width and Height go out as they stand in the record. StoredSize is not in the table, so a
    // size bounded by a read is written bounded.
    w.fields<WindowBlock>(m.Window, kWindowFields);
    w.fields<PanelBlock>(m.Panel, kPanelFields);
    w.i32(qint32(m.Objects.size()));
    for (const auto& o : m.Objects)
        if (!writeObject(w, *o)) break;
    if (!w.ok) {
        if (error) *error = w.error;
        return false;
    }
    w.i32(0);
    for (qint32 v : filler) w.i32(v);
    return true;
}

ReadResult ReadDesignContent(const QByteArray& bytes, AutoFormType* menu, QSize screen, QString* cause, QSize limit) {
    return readContent(bytes, 0, menu, screen, limit, cause);
}

// The key goes first in the clear, then the content XORed with it: key 0x5A turns 0x41 into 0x1B.
// A key of 0 leaves the content as it is.
QByteArray EncodePlayFile(const QByteArray& content, quint8 key) {
    QByteArray out;
    out.reserve(content.size() + 1);
    out.append(char(key));
    for (char c : content) out.append(char(quint8(c) ^ key));
    return out;
}

// XOR with the same key undoes the encoding. An empty file and a file of one key byte both give an
// empty result, so LoadPlayFile tests for the empty file beforehand.
QByteArray DecodePlayFile(const QByteArray& playFile) {
    if (playFile.isEmpty()) return QByteArray();
    const quint8 key = quint8(playFile[0]);
    QByteArray out(playFile.size() - 1, Qt::Uninitialized);
    for (qsizetype i = 1; i < playFile.size(); ++i) out[i - 1] = char(quint8(playFile[i]) ^ key);
    return out;
}

// The payload is built apart because its length stands in front of it. *out is first touched after
// all objects were written, so a failure leaves it unchanged.
bool EncodeObjectsBlock(const std::vector<const AutoObjectType*>& objects, QByteArray* out, QString* error) {
    QByteArray payload;
    Out w(&payload);
    w.i32(qint32(objects.size()));
    for (const AutoObjectType* o : objects)
        if (!writeObject(w, *o)) {
            if (error) *error = w.error;
            return false;
        }
    out->clear();
    Out head(out);
    head.i32(qint32(payload.size()));
    out->append(payload);
    return true;
}

bool DecodeObjectsBlock(const QByteArray& block, ObjectList* objects) {
    In r(block);
    const qint32 size = r.i32();
    // A size smaller than the bytes left is accepted; what follows the payload is ignored.
    if (!r.ok || size < 0 || size > r.left()) return false;
    const QByteArray payload = block.mid(4, size);
    In p(payload);
    const qint32 n = p.count(kMinObject);
    // All or nothing: *objects is replaced after the last object has been read. The objects keep
    // the block's order and get no numbers here, so their tags stay 0.
    ObjectList list;
    for (qint32 i = 0; i < n && p.ok; ++i) {
        auto o = readObject(p);
        if (!o) return false;
        list.push_back(std::move(o));
    }
    if (!p.ok) return false;
    *objects = std::move(list);
    return true;
}

// Reads like DecodeObjectsBlock but adds to *objects as it goes and keeps what it has on failure.
// With five objects and the third damaged, two are appended and false is returned, so false does
// not mean that nothing was added.
bool DecodeObjectsPrefix(const QByteArray& block, ObjectList* objects) {
    In r(block);
    const qint32 size = r.i32();
    if (!r.ok || size < 0 || size > r.left()) return false;
    const QByteArray payload = block.mid(4, size);
    In p(payload);
    const qint32 n = p.count(kMinObject);
    for (qint32 i = 0; i < n && p.ok; ++i) {
        auto o = readObject(p);
        if (!o) return false;
        objects->push_back(std::move(o));
    }
    return p.ok;
}

// The content is complete in memory before the file is written, so a text that cannot be stored is
// reported without touching an existing file.
bool SaveDesignFile(const MenuModel& model, const QString& path) {
    QByteArray content;
    QString error;
    if (!WriteDesignContent(model.MenuData, tickFiller(), &content, &error)) {
        ShowErrorBox(error);
        return false;
    }
    if (!writeWholeFile(path, content)) {
        ShowErrorBox(QStringLiteral("IO Error"));
        return false;
    }
    return true;
}

bool SavePlayFile(const MenuModel& model, const QString& path) {
    QByteArray content;
    QString error;
    if (!WriteDesignContent(model.MenuData, tickFiller(), &content, &error)) {
        ShowErrorBox(error);
        return false;
    }
    // The key is the low byte of the clock. It travels in the file, so any value will do for
    // reading it back.
    const quint8 key = quint8(QDateTime::currentMSecsSinceEpoch() & 0xFF);
    if (!writeWholeFile(path, EncodePlayFile(content, key))) {
        ShowErrorBox(QStringLiteral("IO Error"));
        return false;
    }
    return true;
}

bool LoadDesignFile(MenuModel& model, const QString& path) {
    if (!QFileInfo::exists(path)) {
        ReportFileNotFound(path);
        return false;
    }
    QByteArray bytes;
    if (!readWholeFile(path, &bytes)) return false;
    return loadContent(model, bytes, 0, path, true);
}

bool LoadPlayFile(MenuModel& model, const QString& path) {
    if (!QFileInfo::exists(path)) {
        ReportFileNotFound(path);
        return false;
    }
    QByteArray bytes;
    if (!readWholeFile(path, &bytes)) return false;
    if (bytes.isEmpty()) {
        reportUnreadable(QStringLiteral("IO Error"), path, QStringLiteral("the file is empty"));
        return false;
    }
    // The base of 1 counts the key byte, so a byte named in a message is the one in the file on
    // disk. No settings are loaded on this path.
    return loadContent(model, DecodePlayFile(bytes), 1, path, false);
}

// The play file is judged first: if it is not a whole menu the answer is Unreadable whatever the
// design file holds. A design file that is missing or broken gives Differs, since its empty
// storedMenu cannot equal a menu that was read.
PlayFileAgreement ComparePlayFile(const QString& playPath, const QString& designPath) {
    QByteArray play;
    if (!readQuietly(playPath, &play)) return PlayFileAgreement::Unreadable;
    const QByteArray menu = storedMenu(DecodePlayFile(play));
    if (menu.isEmpty()) return PlayFileAgreement::Unreadable;
    QByteArray design;
    if (!readQuietly(designPath, &design)) return PlayFileAgreement::Differs;
    return storedMenu(design) == menu ? PlayFileAgreement::Same : PlayFileAgreement::Differs;
}

QString RecoveryCopyPath(const QString& discFolder) { return discFolder + QStringLiteral("/AutoRun.recovery"); }

// Stores the splash bytes and the settings bytes, both with their length in front, then the design
// content up to the end of the file without a length. All three are built before the file is
// written, and the error comes from the first that fails.
bool SaveRecoveryCopy(const MenuModel& model, const QString& path, QString* error) {
    bool ok = false;
    const QByteArray splash = splashFileBytes(model.MenuData, &ok, error);
    QByteArray settings, content;
    if (!ok || !writeSettings(model.MenuSettings, {}, &settings, error) ||
        !WriteDesignContent(model.MenuData, tickFiller(), &content, error))
        return false;
    QByteArray bytes;
    Out w(&bytes);
    // The writer and the plain appends share one buffer, so these lines must keep the order in
    // which LoadRecoveryCopy reads.
    w.i32(qint32(splash.size()));
    bytes += splash;
    w.i32(qint32(settings.size()));
    bytes += settings;
    bytes += content;
    if (writeWholeFile(path, bytes)) return true;
    if (error) *error = QStringLiteral("\"%1\" cannot be written").arg(path);
    return false;
}

// The model changes after all the parts have passed their checks; a failure before that shows a
// box and leaves it alone.
bool LoadRecoveryCopy(MenuModel& model, const QString& path) {
    QByteArray bytes;
    if (!readWholeFile(path, &bytes)) return false;
    In r(bytes);
    r.part = "the splash settings";
    const QByteArray splash = r.bytes();
    r.part = "the menu settings";
    const QByteArray settings = r.bytes();
    if (!r.ok) {
        reportUnreadable(QStringLiteral("IO Error"), path, bytes.isEmpty() ? QStringLiteral("the file is empty") : r.cause);
        return false;
    }
    AutoFormType fresh;
    // The position is passed as the base, so a message about the menu names the byte in the whole
    // recovery file.
    if (!readMenu(model, bytes.mid(r.pos()), r.pos(), path, &fresh)) return false;
    LaunchdeckExtType ext;
    if (!readSettings(settings, &ext)) {
        reportUnreadable(QStringLiteral("IO Error"), path, QStringLiteral("a login value of its settings is damaged"));
        return false;
    }
    // Has to come after readMenu, which assigns the whole record and would drop the splash fields.
    readSplash(splash, &fresh);
    model.MenuSettings = ext;
    // Marked as modified, so a recovered menu counts as unsaved.
    installMenu(model, std::move(fresh), true);
    return true;
}

// Qt's clipboard belongs to a QGuiApplication; without one this returns false.
bool PutObjectsOnClipboard(const QByteArray& block) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return false;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kObjectsMimeType), block);
    // The clipboard takes ownership of `data`, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

// False without a GUI application or when the clipboard holds no objects, with *block unchanged.
// The bytes are not checked here; the decoding functions do that.
bool GetObjectsFromClipboard(QByteArray* block) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return false;
    // The returned object belongs to the clipboard and may be null, so it is tested and not freed.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(QString::fromLatin1(kObjectsMimeType))) return false;
    *block = data->data(QString::fromLatin1(kObjectsMimeType));
    return true;
}

} // namespace kva::launchdeck
