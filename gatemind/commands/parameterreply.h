#pragma once
// Reading a controller's parameter reply (function code "8500") into the
// command window's log texts, one per setting, in the controller's own
// order. The layouts are tables (parameterreply.cpp); the decoders walk a
// table over one reply. Widget-free, no link: tests feed replies directly.
//
// Every position is checked against the reply's end: a reply that ends
// before a value the table must read, or holds a value that is no number,
// ends the rows with IncompleteText() instead of reading past it.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace gm::ViewJobs {

// "訊號不完整": the reply is too short, or a value could not be read.
QString IncompleteText();

// What the query makes of a reply before it is judged: from the first "T";
// else from the character before the first "0"; else unchanged. nullopt-like
// failure (ok false) when the first "0" is the reply's first character and
// there is no "T", so nothing precedes it.
QByteArray TrimParameterReply(const QByteArray& reply, bool* ok);

// How the query judges a trimmed reply.
enum class ReplyForm {
    NoResponse,  // empty, or all blanks (word 395)
    Incomplete,  // shorter than the layout's minimum
    Block,       // reader types 8, 9, 12: the parameter block
    TForm,       // other types: the reply begins with "T"
    ZeroForm,    // other types: its second character is "0"
    Unknown,     // long enough but none of the forms: no row
};
// Types 8, 9 and 12 need 30 characters, the others 14.
ReplyForm JudgeParameterReply(int readerType, const QByteArray& trimmed);

// The rows of the parameter block (reader types 8, 9, 12).
QStringList DecodeParameterBlock(const QByteArray& reply);
// The rows of every other reader type: type 3's labelled text, type 4's
// block, the T form or the 0 form (firstChar "T" or "0"; anything else
// gives no rows for those types).
QStringList DecodeParameters(int readerType, const QString& firstChar, const QByteArray& reply);

} // namespace gm::ViewJobs
