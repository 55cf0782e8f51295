#pragma once
// The design file AutoRun.ard, the play file AutoRun.rdt (the design content
// XORed with a one-byte key written in front) and the clipboard block of
// copied objects. Every length and count is checked against the bytes left,
// and a menu is read into a fresh record that replaces the model's only when
// it is complete: a damaged file leaves the menu as it was.
#include "launchdeck/model/menu.h"

#include <QByteArray>
#include <QString>
#include <array>

namespace kva::launchdeck {

inline constexpr quint32 kMenuMagic = 0x55AAAA55;
// The clipboard format of copied objects, so two designers can exchange them.
inline constexpr char kObjectsMimeType[] = "application/x-LaunchdeckObjects";

using Filler = std::array<qint32, 20>;
// What the writer puts into the filler: the millisecond tick count.
Filler tickFiller();

enum class ReadResult { Ok, FormatMismatch, IoError };

// The design content of `menu`. False when a text cannot be stored; *error
// then holds the message.
bool WriteDesignContent(const AutoFormType& menu, const Filler& filler, QByteArray* out, QString* error);
// Reads design content into `menu` (a fresh record). The window's size is
// bounded to `limit` (BoundedWindowSize; the stored size is kept in
// StoredSize when that changed it) and the window centred on `screen`; its
// stored Left and Top are dropped. On failure *cause says why, and where in
// the bytes ("the file ends at byte 600, in the middle of object 3 of 5").
ReadResult ReadDesignContent(const QByteArray& bytes, AutoFormType* menu, QSize screen, QString* cause = nullptr,
                             QSize limit = QSize(kMaxWindowSide, kMaxWindowSide));
QByteArray EncodePlayFile(const QByteArray& designContent, quint8 key);
// The design content inside a play file; empty for a file without its key.
QByteArray DecodePlayFile(const QByteArray& playFile);

// Object blocks (one object each), also the clipboard payload.
bool WriteObjectBlock(QByteArray* out, const AutoObjectType& object, QString* error);

// The clipboard block: size S, then S bytes of count C and C object blocks.
bool EncodeObjectsBlock(const std::vector<const AutoObjectType*>& objects, QByteArray* out, QString* error);
// False ("IO Error" is the caller's box) on short or damaged input; *objects
// is touched only on success.
bool DecodeObjectsBlock(const QByteArray& block, ObjectList* objects);
// A paste keeps what it could read: appends every object read before the
// first damaged one; true when the whole block was read.
bool DecodeObjectsPrefix(const QByteArray& block, ObjectList* objects);

// The file operations, each showing its own box on failure; a file that
// cannot be read is named in the box with the cause.
bool SaveDesignFile(const MenuModel& model, const QString& path);
bool SavePlayFile(const MenuModel& model, const QString& path);
bool LoadDesignFile(MenuModel& model, const QString& path);
bool LoadPlayFile(MenuModel& model, const QString& path);

// The play file beside a design file, against that design, read without a
// box. Unreadable: the play file is missing or holds no whole menu. Same: the
// design file holds the very menu it holds. Differs: it holds a whole menu
// the design file does not (a design file that is missing or cannot be read
// included). The play file's key and the filler, which every save writes
// afresh, and the window's stored place, which a read replaces, count for
// nothing.
enum class PlayFileAgreement { Same, Differs, Unreadable };
PlayFileAgreement ComparePlayFile(const QString& playPath, const QString& designPath);

// The recovery copy: a design not yet saved, kept beside the menu when the
// designer is ended without a chance to ask. It holds the splash and settings
// file texts (each as a length and its bytes), then the design content.
QString RecoveryCopyPath(const QString& discFolder);
// No box: the designer is ending. False with *error on failure.
bool SaveRecoveryCopy(const MenuModel& model, const QString& path, QString* error);
// Reads a recovery copy in place of the menu, its splash and its settings,
// and marks the menu modified (it is not saved yet). A copy that cannot be
// read gets a box naming it and the cause, and changes nothing.
bool LoadRecoveryCopy(MenuModel& model, const QString& path);

// The clipboard of the desktop session under kObjectsMimeType.
bool PutObjectsOnClipboard(const QByteArray& block);
bool GetObjectsFromClipboard(QByteArray* block);

} // namespace kva::launchdeck
